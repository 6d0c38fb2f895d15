#include "markdown_page.hpp"

#include <memory>
#include <string>

#include "markdown/links.hpp"
#include "markdown/parse.hpp"
#include "markdown/preview.hpp"

namespace gallery {

namespace md = tarv::markdown;
using namespace tarv::ui;

namespace {

const char* kSample = R"md(---
title: Markdown 预览
tags: gallery
---

# Markdown 预览

这是桌面的原生 Markdown 渲染：**粗体**、*斜体*、~~删除线~~、`代码`、<mark>标记</mark>、
[标题链接](#列表与任务) 和 [外部链接](https://example.com)，中文与 English 混排。

## 列表与任务

- 项目一
  - 嵌套项目
- [x] 已完成的任务
- [ ] 未完成的任务

1. 第一步
2. 第二步

> 一段普通引用。

> [!TIP]
> 提示：选中文字后可以复制，Ctrl+F 查找。

---

![示例图片](pic.png "本地图片")

<details open>
<summary>更多细节</summary>

折叠区域里的内容。

</details>

| 名称 | 数值 | 说明 |
|:-----|-----:|:----:|
| alpha | 1 | 第一行 |
| beta | 22 | 第二行 |

```cpp
// 代码卡片：高亮、换行、复制
int main() { return std::printf("hello %d\n", 42) < 0; }
```
)md";

}  // namespace

Element MarkdownPage::render(Window& w, Context<MarkdownPage>& cx) {
  md::PreviewInput in;
  in.blocks = doc;
  in.state = state;
  in.width = w.size().width;
  in.doc_path = std::string(GALLERY_ASSETS_DIR) + "/sample.md";
  in.project = GALLERY_ASSETS_DIR;
  in.image_checks = images;
  in.focus = focus;
  auto [narrow, wide] = md::measure_mono_advances(w.app().text_system(), 12.5f);
  in.mono_narrow = narrow;
  in.mono_wide = wide;
  auto weak = cx.weak_entity();
  in.notify = [weak] { weak.update([](MarkdownPage&, Context<MarkdownPage>& c) { c.notify(); }); };
  // Heading anchors scroll the page; other links do nothing here.
  in.link_handler = [weak](const std::string& dest, Window&) {
    weak.update([&](MarkdownPage& p, Context<MarkdownPage>& c) {
      auto action = md::route_link(*p.doc, "sample.md", "", dest);
      if (action.kind == md::LinkAction::Kind::ScrollTo) md::scroll_to_block(p.state, action.block);
      c.notify();
    });
  };
  return div().id("markdown-page").size_full().child(md::view(in, w));
}

Entity<MarkdownPage> make_markdown_page(App& app) {
  return app.new_entity<MarkdownPage>([&](Context<MarkdownPage>&) {
    MarkdownPage p;
    p.doc = std::make_shared<const md::Document>(md::parse(kSample));
    p.focus = app.focus_handle();
    return p;
  });
}

}  // namespace gallery
