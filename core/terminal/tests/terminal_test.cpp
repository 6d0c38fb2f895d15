/*
 * Feeds raw escape sequences to terminal models and checks the replies, text, title and modes that
 * result. The recovery tests turn a model into an envelope with `snapshot`, build a second one
 * with `restore`, and compare the two, some after sending both the same further bytes. Such later
 * bytes show whether parser state inside an unfinished sequence survived, which equal screens
 * alone would not. Others damage envelopes by hand, overfill the journal, or pause and resume it,
 * since an envelope can be had only while the journal runs.
 */
#include "tarv/terminal/terminal.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "tarv/vt/virarez.h"

namespace tarv::terminal {
namespace {

Terminal make_terminal(std::uint16_t cols = 80, std::uint16_t rows = 24) {
  auto t = Terminal::new_with_facts(cols, rows, default_display_facts());
  EXPECT_TRUE(t) << (t ? "" : t.error().message);
  return std::move(*t);
}

// Lowest byte first, as the envelope stores its lengths: 4097 is 0x1001 and becomes 01 10 00 00.
std::string le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

std::string screen_vt(Terminal& t) { return *t.format(VIRAREZ_FORMAT_EXTRAS, true); }

TEST(TerminalModel, ProbeIsAnsweredInPlaceAndRepliesComeBack) {
  auto t = make_terminal();
  // The literal is split because "\x07b" would be read as the single hex escape 0x7b, losing the
  // BEL that ends the probe.
  auto r = t.write(
      "a\x1b]7501;?\x07"
      "b\x1b[c");
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_GE(r->size(), probe_answer.size());
  EXPECT_EQ(r->substr(0, probe_answer.size()), probe_answer);
  // Replies come back in the order of their queries, and the printed letters add nothing between
  // them.
  EXPECT_EQ(r->substr(probe_answer.size()), "\x1b[?62;22c");
}

TEST(TerminalModel, ReplyBudget) {
  auto t = make_terminal();
  // 819 probes are 65520 bytes; the 820th would pass 65536.
  std::string probes;
  for (int i = 0; i < 819; ++i) probes += "\x1b]7501;?\x07";
  auto ok = t.write(probes);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 819u * 80u);
  // This write asks for 820 answers, 65600 bytes. It fails as a whole instead of returning the 819
  // answers that fit.
  auto over = t.write(probes + "\x1b]7501;?\x07");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "automatic_reply_budget_exceeded: terminal synchronization lost");
  // The error belongs to that one write: the next succeeds, and no leftover answers appear in its
  // replies.
  auto after = t.write("x");
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->empty());
}

TEST(TerminalModel, Win32InputModeFollowsTheLastSwitchAcrossWrites) {
  auto t = make_terminal();
  // The sequence is cut before its final byte, so the switch can be seen only if matching carries
  // over to the next write.
  ASSERT_TRUE(t.write("\x1b[?9001"));
  ASSERT_TRUE(t.write("h"));
  EXPECT_TRUE(t.win32_input());
  ASSERT_TRUE(t.write("\x1b[?9001h then \x1b[?9001l"));
  EXPECT_FALSE(t.win32_input());

  // Only the exact switch counts, wherever it follows other sequences.
  struct Case {
    const char* bytes;
    bool on;
  } cases[] = {
      {"\x1b]0;title\x07\x1b[?9001h", true},
      {"\x1b[31mred\x1b[0m\x1b[?9001l", false},
      {"\x1b]7501;x\x1b\x1b[?9001h", true},
      {"\x1b[?900h", false},
      {"\x1b[?90011h", false},
      {"\x1b[?9001x\x1b[?9001h", true},
  };
  // Each case gets a new terminal, where the mode starts off. 900 and 90011 must leave it off, so
  // the number is compared whole and not by prefix. An unfinished OSC or a 9001 with another final
  // byte must not hide the real switch after it.
  for (const auto& c : cases) {
    auto fresh = make_terminal();
    ASSERT_TRUE(fresh.write(c.bytes));
    EXPECT_EQ(fresh.win32_input(), c.on) << c.bytes;
  }
}

TEST(TerminalModel, AnImageShownOnceIsRemembered) {
  auto t = make_terminal();
  ASSERT_TRUE(t.write("plain text\r\n"));
  EXPECT_FALSE(t.has_images());
  // A 1x1 RGBA image, sent and shown by a program (kitty graphics).
  ASSERT_TRUE(t.write("\x1b_Ga=T,f=32,s=1,v=1;AAAAAA==\x1b\\"));
  EXPECT_TRUE(t.has_images());
  // Deleting it does not make the terminal forget that it held one.
  ASSERT_TRUE(t.write("\x1b_Ga=d,d=A\x1b\\\x1b[2J"));
  // The delete command and the screen clear remove what is shown, yet the flag stays set, so it
  // answers "was there ever an image" and not "is there one now".
  EXPECT_TRUE(t.has_images());
}

TEST(TerminalModel, TitleChangesMarkItDirtyOnce) {
  auto t = make_terminal();
  ASSERT_TRUE(t.write("\x1b]2;build\x07"));
  EXPECT_TRUE(t.take_title_dirty());
  EXPECT_EQ(t.title(), "build");
  // Taking the flag above cleared it, and setting an equal title does not raise it again.
  ASSERT_TRUE(t.write("\x1b]2;build\x07"));
  EXPECT_FALSE(t.take_title_dirty());
}

TEST(TerminalModel, DisplayFactsReportASchemeChangeOnlyWhenAsked) {
  auto t = make_terminal();
  auto white = default_display_facts();
  // White is set first so that going back to the default facts below is a real change of scheme.
  // Mode 2031 is still off here, hence no report.
  white.background = {255, 255, 255};
  auto quiet = t.configure_display(white);
  ASSERT_TRUE(quiet);
  EXPECT_TRUE(quiet->empty());
  ASSERT_TRUE(t.write("\x1b[?2031h"));
  auto dark = t.configure_display(default_display_facts());
  ASSERT_TRUE(dark);
  EXPECT_EQ(*dark, "\x1b[?997;1n");
  auto bad = default_display_facts();
  bad.cell_width = 0;
  EXPECT_EQ(t.configure_display(bad).error().message, "invalid display facts");
}

TEST(TerminalModel, HandoffPaste) {
  auto t = make_terminal();
  EXPECT_EQ(t.handoff_paste_bytes("x").error().message, "handoff_bracketed_paste_unavailable");
  ASSERT_TRUE(t.write("\x1b[?2004h"));
  // Even an empty paste gets both brackets. A carriage return is refused while a line feed passes
  // unchanged.
  EXPECT_EQ(*t.handoff_paste_bytes(""), "\x1b[200~\x1b[201~");
  EXPECT_EQ(t.handoff_paste_bytes("a\rb").error().message, "handoff_unsafe_control_character");
  EXPECT_EQ(*t.handoff_paste_bytes("a\nb"), "\x1b[200~a\nb\x1b[201~");
}

TEST(TerminalModel, TextOfAnEmptyScreenIsEmpty) {
  auto t = make_terminal();
  EXPECT_EQ(*t.text(), "");
  // Both the trailing spaces and the blank rows below are left out of the text.
  ASSERT_TRUE(t.write("hello  \r\n"));
  EXPECT_EQ(*t.text(), "hello");
}

TEST(RecoveryEnvelope, RestoreRebuildsTheSameTerminalAndJournal) {
  auto t = make_terminal(60, 10);
  ASSERT_TRUE(t.write("\x1b[1;31mred\x1b[0m plain\r\n"));
  // Forty lines on ten rows push most of them into history, so the restore has more than the
  // visible screen to rebuild.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(t.write("line " + std::to_string(i) + "\r\n"));
  ASSERT_TRUE(t.resize(70, 12));
  auto facts = default_display_facts();
  facts.background = {10, 20, 30};
  ASSERT_TRUE(t.configure_display(facts));
  ASSERT_TRUE(t.write("\x1b[4mtail\x1b]0;ti"));  // ends inside an OSC
  auto envelope = t.snapshot();
  ASSERT_TRUE(envelope) << envelope.error().message;
  auto back = Terminal::restore(*envelope);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back->cols(), 70);
  EXPECT_EQ(back->rows(), 12);
  EXPECT_EQ(screen_vt(*back), screen_vt(t));
  EXPECT_EQ(*back->text(), *t.text());
  ASSERT_EQ(back->journal().size(), t.journal().size());
  EXPECT_EQ(back->baseline_facts(), t.baseline_facts());
  // The unfinished title goes on where it stopped on both.
  ASSERT_TRUE(t.write("tle\x07"));
  ASSERT_TRUE(back->write("tle\x07"));
  EXPECT_EQ(back->read_title(), "title");
}

TEST(RecoveryEnvelope, RestoreForAControllerTakesTheTitleOnce) {
  auto t = make_terminal();
  ASSERT_TRUE(t.write("\x1b]2;editor\x07"));
  auto facts = default_display_facts();
  facts.cell_width = 8;
  // The title is handed over in the result and its dirty flag is already clear, so a controller
  // does not get the same title a second time. The caller's facts replace those in the envelope.
  auto restored = Terminal::restore_for_controller(*t.snapshot(), facts);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(restored->title, "editor");
  EXPECT_EQ(restored->terminal.facts(), facts);
  EXPECT_FALSE(restored->terminal.take_title_dirty());
  facts.cell_width = 0;
  EXPECT_FALSE(Terminal::restore_for_controller(*t.snapshot(), facts));
}

TEST(RecoveryEnvelope, DamagedEnvelopes) {
  auto t = make_terminal();
  auto good = *t.snapshot();
  std::uint32_t facts_length = 0;
  // Reads the little-endian facts length at bytes 12 to 15, highest byte first: 2C 01 00 00 gives
  // 0x12C, 300. Before it come eight bytes of magic and the four-byte baseline length; the facts
  // start at byte 16.
  for (int i = 3; i >= 0; --i)
    facts_length =
        (facts_length << 8) | static_cast<unsigned char>(good.at(12 + static_cast<std::size_t>(i)));
  const std::string facts = good.substr(16, facts_length);
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  const std::string head = std::string(envelope_magic);
  // The "too large" case is one byte over 16 MiB. "Facts too long" does carry all 4097 + 1 bytes
  // it declares, so only the limit on the facts length can refuse it. Appended frames have a
  // nine-byte header, with the kind in the fifth byte and the payload length in the last four.
  // Their strings are given explicit sizes because they contain zero bytes, which would otherwise
  // end them early.
  const Case cases[] = {
      {"seven bytes", "TARVVTS", "incompatible VT recovery envelope"},
      {"magic only", head + "1234567", "invalid VT recovery envelope"},
      {"too large", head + std::string(16777217 - 8, '\0'), "invalid VT recovery envelope"},
      {"no baseline", head + le32(0) + le32(0), "truncated VT baseline"},
      {"facts too long", head + le32(1) + le32(4097) + std::string(4098, ' '),
       "truncated VT baseline"},
      {"baseline cut",
       head + le32(1000) + le32(static_cast<std::uint32_t>(facts.size())) + facts + "x",
       "truncated VT baseline"},
      {"cut frame header", good + std::string("\x01\x00\x00\x00\x00", 5),
       "failed to fill whole buffer"},
      {"three-byte size frame",
       good + std::string("\x01\x00\x00\x00\x03\x03\x00\x00\x00"
                          "abc",
                          12),
       "invalid frame kind, channel or length"},
      {"kind 4 event", good + std::string("\x01\x00\x00\x00\x04\x01\x00\x00\x00\x01", 10),
       "invalid VT recovery event"},
      {"huge size event",
       good + std::string("\x01\x00\x00\x00\x03\x04\x00\x00\x00\xff\xff\xff\xff", 13),
       "invalid VT recovery event"},
  };
  for (const auto& c : cases) {
    auto r = Terminal::restore(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.error) << c.name;
  }
}

TEST(RecoveryEnvelope, AFullJournalStartsOverFromANewBaseline) {
  auto t = make_terminal(80, 24);
  std::string chunk;
  for (int i = 0; i < 200; ++i)
    chunk += "\x1b[3" + std::to_string(i % 8) + "mcolour row " + std::to_string(i) + "\r\n";
  std::uint64_t fed = 0;
  // Feeds at least 1 MiB more than the journal may hold, so it has to start over at least once.
  while (fed <= max_journal + 1024 * 1024) {
    ASSERT_TRUE(t.write(chunk));
    fed += chunk.size();
  }
  // More than this was written, so a smaller count shows that older events were replaced by a new
  // baseline and not merely kept.
  EXPECT_LT(t.journal_bytes(), max_journal);
  EXPECT_FALSE(t.journal_broken());
  auto envelope = t.snapshot();
  ASSERT_TRUE(envelope) << envelope.error().message;
  auto back = Terminal::restore(*envelope);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(screen_vt(*back), screen_vt(t));
}

// Long clipboard strings fill the journal while one of them is still
// being read, well past what a continuation holds: the new baseline drops
// that string as the parser would, and recovery goes on.
TEST(RecoveryEnvelope, AJournalFullInsideALongStringStartsOverFromANewBaseline) {
  auto t = make_terminal(80, 24);
  const std::string payload(1024 * 1024, 'Q');
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(t.write("copy " + std::to_string(i) + "\r\n\x1b]52;c;"));
    // Writing in pieces of 100,000 bytes lets the journal fill up in the middle of a string. Each
    // payload takes eleven writes, the last of 48,576 bytes, where `substr` stops at the end.
    for (std::size_t at = 0; at < payload.size(); at += 100'000)
      ASSERT_TRUE(t.write(payload.substr(at, 100'000)));
    ASSERT_TRUE(t.write("\x07"));
  }
  // This string is left open, so the snapshot below is taken inside it.
  ASSERT_TRUE(t.write("after\r\n\x1b]52;c;" + std::string(200'000, 'R')));
  EXPECT_FALSE(t.journal_broken());
  auto envelope = t.snapshot();
  ASSERT_TRUE(envelope) << envelope.error().message;
  auto back = Terminal::restore(*envelope);
  ASSERT_TRUE(back) << back.error().message;
  // The string still pending is swallowed on both, up to its end.
  ASSERT_TRUE(t.write("RRRR\x07shown"));
  ASSERT_TRUE(back->write("RRRR\x07shown"));
  EXPECT_EQ(*back->text(), *t.text());
  EXPECT_EQ(screen_vt(*back), screen_vt(t));
}

// A baseline taken inside a sequence longer than a continuation holds
// decodes into a terminal that swallows the rest of it as the original
// does; compacting the engine there works too.
TEST(RecoveryEnvelope, ABaselineInsideAnOverlongSequenceSwallowsItsRest) {
  const struct {
    const char* name;
    std::string start, end;
  } cases[] = {
      {"title", "\x1b]0;", "\x07"},    {"clipboard ended by ST", "\x1b]52;c;", "\x1b\\"},
      {"DCS", "\x1bPq", "\x1b\\"},     {"CSI", "\x1b[", "m"},
      {"APC", "\x1b_Ga=q;", "\x1b\\"},
  };
  for (const auto& c : cases) {
    auto t = make_terminal(30, 5);
    // A letter would end a CSI sequence at once, so that case is filled with parameter separators
    // instead.
    const char fill = c.end == "m" ? ';' : 'a';
    ASSERT_TRUE(t.write("before\r\n" + c.start + std::string(100'000, fill)));
    // Starting the journal again takes a baseline of the state now.
    t.pause_journal();
    auto resumed = t.resume_journal();
    ASSERT_TRUE(resumed) << c.name << ": " << resumed.error().message;
    // Restores from the baseline alone, with no journal to replay, so the parser's state must come
    // from the baseline itself.
    auto back = Terminal::restore_binary(t.baseline());
    ASSERT_TRUE(back) << c.name << ": " << back.error().message;
    // More filler, then the terminator, then visible text. A parser that had lost its place would
    // print the filler, and "before" and "after" would no longer be the only text.
    const std::string rest = std::string(5'000, fill) + c.end + "after";
    ASSERT_TRUE(t.write(rest));
    ASSERT_TRUE(back->write(rest));
    EXPECT_EQ(*back->text(), "before\nafter") << c.name;
    EXPECT_EQ(*back->text(), *t.text()) << c.name;
    // `compact` is tried on a terminal of its own, because here the same model must go on after
    // its engine is rebuilt.
    auto again = make_terminal(30, 5);
    ASSERT_TRUE(again.write("before\r\n" + c.start + std::string(100'000, fill)));
    auto compacted = again.compact();
    ASSERT_TRUE(compacted) << c.name << ": " << compacted.error().message;
    ASSERT_TRUE(again.write(rest));
    EXPECT_EQ(*again.text(), "before\nafter") << c.name;
  }
}

TEST(RecoveryEnvelope, ResizeIsJournalledOnlyWhenItSucceeds) {
  auto t = make_terminal();
  const auto before = t.journal().size();
  auto r = t.resize(0, 0);
  if (!r) {
    EXPECT_EQ(t.journal().size(), before);
  } else {
    EXPECT_EQ(t.journal().size(), before + 1);
  }
  ASSERT_TRUE(t.resize(100, 30));
  // Holds for either outcome of the zero resize: two new entries if it was accepted, one if it was
  // refused.
  EXPECT_EQ(t.journal().size(), before + (r ? 2 : 1));
}

TEST(RecoveryEnvelope, ASizeWithoutCellsIsRefusedAndTheEnvelopeStaysWhole) {
  for (auto [cols, rows] : {std::pair<std::uint16_t, std::uint16_t>{0, 0}, {0, 24}, {80, 0}}) {
    auto t = make_terminal();
    ASSERT_TRUE(t.write(std::string_view("before\r\n")));
    // A refused size must leave no event behind, since `restore` would replay it. The writes on
    // either side show that the model keeps working and journalling after the refusal.
    EXPECT_FALSE(t.resize(cols, rows));
    ASSERT_TRUE(t.write(std::string_view("after\r\n")));
    auto envelope = t.snapshot();
    ASSERT_TRUE(envelope) << envelope.error().message;
    auto back = Terminal::restore(*envelope);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(screen_vt(*back), screen_vt(t));
  }
}

}  // namespace
}  // namespace tarv::terminal

namespace tarv::terminal {
namespace {

// Both ends are included, so 1 to 3000 gives 3000 rows, each ending in a line break.
std::string rows_text(std::uint64_t from, std::uint64_t to) {
  std::string out;
  for (auto i = from; i <= to; ++i) out += "row-" + std::to_string(i) + "\r\n";
  return out;
}

TEST(TerminalModel, AShortHistoryOfACompactedModelKeepsTheScreenModesAndReplies) {
  auto t = make_terminal();
  ASSERT_TRUE(t.write("\x1b]2;kept title\x07\x1b[?2004h" + rows_text(1, 3000)));
  (void)t.take_title_dirty();
  // Taken before history is cut. With `false` the output must stay equal after thousands of rows
  // are dropped, so it covers the screen without its history.
  auto screen = t.format(VIRAREZ_FORMAT_EXTRAS, false);
  ASSERT_TRUE(screen);

  t.limit_history(100);
  ASSERT_TRUE(t.compact());
  // Set again after the rebuild, so the count below does not depend on `compact` carrying the
  // limit over.
  t.limit_history(100);
  auto history = t.history_rows();
  ASSERT_TRUE(history);
  EXPECT_EQ(*history, 100u);
  EXPECT_EQ(*t.format(VIRAREZ_FORMAT_EXTRAS, false), *screen);
  EXPECT_EQ(t.title(), "kept title");
  // The flag was cleared before the rebuild, so this shows that bringing the title back does not
  // count as a change.
  EXPECT_FALSE(t.take_title_dirty());
  // Still answering queries and keeping modes, and growing no further.
  auto replies = t.write("\x1b[c" + rows_text(3001, 3500));
  ASSERT_TRUE(replies);
  EXPECT_EQ(*replies, "\x1b[?62;22c");
  // Succeeds only while bracketed paste mode is on, which shows that the mode survived the
  // rebuild.
  EXPECT_TRUE(t.handoff_paste_bytes("x"));
  EXPECT_EQ(*t.history_rows(), 100u);
  // The usual limit again: history grows past the short one.
  t.limit_history(std::nullopt);
  ASSERT_TRUE(t.write(rows_text(3501, 4000)));
  // The cursor is on the bottom row, so each of the 500 new rows pushes one into history: 100 +
  // 500 = 600.
  EXPECT_EQ(*t.history_rows(), 600u);
}

TEST(TerminalModel, APausedJournalKeepsNothingAndResumesFromTheStateThen) {
  auto t = make_terminal();
  ASSERT_TRUE(t.write(rows_text(1, 50)));
  EXPECT_GT(t.journal_bytes(), 0u);
  t.pause_journal();
  // These rows reach no journal, so the envelope taken later can have them only from the baseline
  // made on resuming.
  ASSERT_TRUE(t.write(rows_text(51, 80)));
  EXPECT_EQ(t.journal_bytes(), 0u);
  EXPECT_TRUE(t.baseline().empty());
  // With neither baseline nor journal there is nothing to rebuild from, so a snapshot fails until
  // `resume_journal` is called.
  EXPECT_FALSE(t.snapshot());
  ASSERT_TRUE(t.resume_journal());
  ASSERT_TRUE(t.write("after\r\n"));
  // The envelope rebuilds the whole terminal again.
  auto envelope = t.snapshot();
  ASSERT_TRUE(envelope);
  auto back = Terminal::restore(*envelope);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back->format(VIRAREZ_FORMAT_PLAIN, true), *t.format(VIRAREZ_FORMAT_PLAIN, true));
}

}  // namespace
}  // namespace tarv::terminal
