#pragma once
// The gallery's Markdown page: the desktop's Markdown preview of a sample
// document with every kind of block, as the files view will host it.

#include <memory>

#include "markdown/preview.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"

namespace gallery {

struct MarkdownPage {
  std::shared_ptr<const tarv::markdown::Document> doc;
  tarv::markdown::PreviewState state;
  std::shared_ptr<tarv::markdown::ImageChecks> images =
      std::make_shared<tarv::markdown::ImageChecks>();
  tarv::ui::FocusHandle focus;
  tarv::ui::Element render(tarv::ui::Window& w, tarv::ui::Context<MarkdownPage>& cx);
};
tarv::ui::Entity<MarkdownPage> make_markdown_page(tarv::ui::App& app);

}  // namespace gallery
