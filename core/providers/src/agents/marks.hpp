#pragma once
// The agents' marks: small monochrome SVG drawings, black fill, 24 units
// square. The window draws them beside the launchers and phones get them
// with the sidebar, so each keeps to plain shapes (no styles, links,
// scripts or pictures) that every SVG reader draws alike.

#include <string_view>

namespace tarv::providers::detail {

// An eight-pointed spark.
inline constexpr std::string_view claude_code_mark =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
    R"(fill="#000"><path d="M12 1L13.38 8.67L19.78 4.22L15.33 10.62L23 12L15.33 13.38L19.78 )"
    R"(19.78L13.38 15.33L12 23L10.62 15.33L4.22 19.78L8.67 13.38L1 12L8.67 10.62L4.22 4.22L10.62 )"
    R"(8.67Z"/></svg>)"
    "\n";

// A hexagonal ring around a prompt chevron and cursor.
inline constexpr std::string_view codex_mark =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
    R"(fill="#000"><path fill-rule="evenodd" d="M12 1L21.53 6.5V17.5L12 23L2.47 17.5V6.5ZM12 )"
    R"(3.4L4.55 7.7V16.3L12 20.6L19.45 16.3V7.7Z"/><path d="M7.6 8.9L8.9 7.6L13.3 12L8.9 16.4L7.6 )"
    R"(15.1L10.7 12Z"/><path d="M13 14.6H17V16.4H13Z"/></svg>)"
    "\n";

// A round badge with a K cut out of it.
inline constexpr std::string_view kimi_code_mark =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
    R"(fill="#000"><path fill-rule="evenodd" d="M12 1A11 11 0 1 1 12 23A11 11 0 1 1 12 1ZM8 )"
    R"(6V18H10.2V13.6L11.5 12.3L14.8 18H17.4L13.1 10.8L17 6H14.3L10.2 11.2V6Z"/></svg>)"
    "\n";

// The letter pi, drawn on its own larger grid.
inline constexpr std::string_view pi_mark =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 800 800" )"
    R"(fill="#000"><path d="M100 150H700V260H580V650H460V260H340V650H220V260H100Z"/></svg>)"
    "\n";

// A ring with a tail: a Q.
inline constexpr std::string_view qoder_mark =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
    R"(fill="#000"><path fill-rule="evenodd" d="M11 2A9 9 0 1 1 11 20A9 9 0 1 1 11 2ZM11 )"
    R"(5A6 6 0 1 0 11 17A6 6 0 1 0 11 5Z"/><path d="M13.2 15.3L15.3 13.2L22 19.9L19.9 )"
    R"(22Z"/></svg>)"
    "\n";

// An arch rising from the ground line.
inline constexpr std::string_view antigravity_mark =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
    R"(fill="#000"><path d="M12 2L22 21H17.6L12 10.4L6.4 21H2Z"/><path d="M2 22H22V23H2Z"/></svg>)"
    "\n";

// A friendly face in a rounded square.
inline constexpr std::string_view codebuddy_mark =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
    R"(fill="#000"><path fill-rule="evenodd" d="M6 2H18A4 4 0 0 1 22 6V18A4 4 0 0 1 18 22H6A4 )"
    R"(4 0 0 1 2 18V6A4 4 0 0 1 6 2ZM8.5 8A1.5 1.5 0 1 0 8.5 11A1.5 1.5 0 1 0 8.5 8ZM15.5 )"
    R"(8A1.5 1.5 0 1 0 15.5 11A1.5 1.5 0 1 0 15.5 8ZM7 14C8 16.6 9.8 17.5 12 17.5C14.2 17.5 16 )"
    R"(16.6 17 14H15C14.3 15.3 13.3 15.8 12 15.8C10.7 15.8 9.7 15.3 9 14Z"/></svg>)"
    "\n";

}  // namespace tarv::providers::detail
