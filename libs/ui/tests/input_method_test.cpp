// The platform input method hears of every change of focus, caret,
// preedit and caret geometry: Qt's input method (what IBus and Fcitx
// read) is updated and queries the window, which answers in window
// coordinates. Nothing here injects input-method events to see it.

#include <gtest/gtest.h>

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QString>

#include "surface.hpp"
#include "tarv/ui/testing.hpp"

namespace tarv::ui {
namespace {

// A one-line buffer whose caret sits 8 px per UTF-16 unit from its box.
// Ranges are cut as a real input cuts them: ends past the text come back
// to its length, ends inside a surrogate pair to the character's start.
struct Line final : InputHandler {
  QString text;
  int caret = 0;
  std::optional<int> anchor;  // a selection from here to the caret
  std::optional<Range> marked;
  Bounds box;
  int cut(int at) const {
    at = std::clamp(at, 0, int(text.size()));
    if (at > 0 && at < text.size() && text[at].isLowSurrogate()) --at;
    return at;
  }
  RangeText text_for_range(Range r) override {
    Range used{cut(r.start), std::max(cut(r.start), cut(r.end))};
    return {text.mid(used.start, used.end - used.start).toStdString(), used};
  }
  std::optional<Selection> selected_text_range() override {
    const int from = anchor.value_or(caret);
    return Selection{{std::min(from, caret), std::max(from, caret)}, caret < from};
  }
  std::optional<Range> marked_text_range() override { return marked; }
  void unmark_text() override { marked.reset(); }
  void replace_text_in_range(std::optional<Range> r, const std::string& s) override {
    Range at = r ? *r : marked ? *marked : selected_text_range()->range;
    QString q = QString::fromStdString(s);
    text.replace(at.start, at.end - at.start, q);
    caret = at.start + int(q.size());
    anchor.reset();
    marked.reset();
  }
  void replace_and_mark_text_in_range(std::optional<Range> r, const std::string& s,
                                      std::optional<Range> sel) override {
    Range at = r ? *r : marked ? *marked : Range{caret, caret};
    QString q = QString::fromStdString(s);
    text.replace(at.start, at.end - at.start, q);
    marked = Range{at.start, at.start + int(q.size())};
    caret = at.start + (sel ? sel->end : int(q.size()));
  }
  std::optional<Bounds> bounds_for_range(Range r) override {
    return Bounds{box.x + 4 + 8.f * float(r.end), box.y + 2, 1, box.height - 4};
  }
};

// Counts the input method's questions about whether the window takes text.
struct QueryWatch : QObject {
  int enabled_queries = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::InputMethodQuery &&
        (static_cast<QInputMethodQueryEvent*>(e)->queries() & Qt::ImEnabled))
      ++enabled_queries;
    return false;
  }
};

struct Editor {
  FocusHandle field, other;
  std::shared_ptr<Line> line = std::make_shared<Line>();
  float top = 40;
  Element render(Window&, Context<Editor>&) {
    return div()
        .size_full()
        .flex_col()
        .child(div().h(px(top)))
        .child(div().id("field").ml(px(30)).w(px(200)).h(px(24)).track_focus(field).child(
            canvas(
                [this](Bounds b, Window& w) {
                  line->box = b;
                  w.handle_input(field, line, b);
                },
                [](Bounds, PaintContext&, Window&) {})
                .size_full()))
        .child(div().id("button").w(px(60)).h(px(20)).track_focus(other));
  }
};

TEST(InputMethod, IsToldOfFocusCaretPreeditAndGeometry) {
  testing::TestApp t;
  auto editor = t->new_entity<Editor>([&](Context<Editor>& cx) {
    return Editor{cx.app().focus_handle(), cx.app().focus_handle()};
  });
  auto w = t.open({400, 200}, editor);
  auto* surface = w.window().impl().surface.get();
  surface->requestActivate();
  t.run_until_idle();
  ASSERT_EQ(QGuiApplication::focusWindow(), surface);
  QInputMethod* im = QGuiApplication::inputMethod();
  QueryWatch watch;
  surface->installEventFilter(&watch);
  std::vector<QRectF> told;
  auto conn = QObject::connect(im, &QInputMethod::cursorRectangleChanged,
                               [&] { told.push_back(im->cursorRectangle()); });
  auto accepts = [&] { return im->queryFocusObject(Qt::ImEnabled, QVariant()).toBool(); };
  EXPECT_FALSE(accepts());

  // Focus arrives: the input method asks again whether text is taken.
  editor.read().field.focus(w.window());
  w.get("field");
  EXPECT_GT(watch.enabled_queries, 0);
  EXPECT_TRUE(accepts());
  EXPECT_EQ(im->cursorRectangle(), QRectF(34, 42, 1, 20));
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), QRectF(34, 42, 1, 20));  // window coordinates

  // The caret moves with typing and with a preedit.
  told.clear();
  w.type("ab");
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back().x(), 34 + 16);
  w.compose("zhong");
  EXPECT_EQ(told.back().x(), 34 + 8 * 7);
  w.commit("中");
  EXPECT_EQ(told.back().x(), 34 + 8 * 3);

  // The field moves: the caret rectangle follows without any typing.
  told.clear();
  editor.update([](Editor& e, Context<Editor>& cx) {
    e.top = 100;
    cx.notify();
  });
  w.get("field");
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back().y(), 102);

  // Focus leaves for an element without input: the method is switched off.
  int queries = watch.enabled_queries;
  editor.read().other.focus(w.window());
  w.get("field");
  EXPECT_GT(watch.enabled_queries, queries);
  EXPECT_FALSE(accepts());
  QObject::disconnect(conn);
  surface->removeEventFilter(&watch);
}

// What the window answers the input method's questions with, asked
// directly of the surface as the platform asks.
QVariant asked(QWindow* surface, Qt::InputMethodQuery query) {
  QInputMethodQueryEvent q(query);
  QCoreApplication::sendEvent(surface, &q);
  return q.value(query);
}

TEST(InputMethod, ABackwardSelectionPutsTheCaretAtItsLowerEnd) {
  testing::TestApp t;
  auto editor = t->new_entity<Editor>([&](Context<Editor>& cx) {
    return Editor{cx.app().focus_handle(), cx.app().focus_handle()};
  });
  auto w = t.open({400, 200}, editor);
  auto* surface = w.window().impl().surface.get();
  editor.read().field.focus(w.window());
  editor.update([](Editor& e, Context<Editor>& cx) {
    e.line->text = u"abcdef"_qs;
    e.line->anchor = 4;
    e.line->caret = 1;
    cx.notify();
  });
  w.get("field");
  EXPECT_EQ(asked(surface, Qt::ImCursorPosition).toInt(), 1);
  EXPECT_EQ(asked(surface, Qt::ImAnchorPosition).toInt(), 4);
  EXPECT_EQ(asked(surface, Qt::ImCurrentSelection).toString(), u"bcd"_qs);
  EXPECT_EQ(asked(surface, Qt::ImSurroundingText).toString(), u"abcdef"_qs);
  // The candidate window opens where the caret is, not at the far end.
  EXPECT_EQ(asked(surface, Qt::ImCursorRectangle).toRectF().x(), 34 + 8 * 1);

  // Made forwards, the same selection has its caret at the higher end, and
  // a replacement the input method names counts from there.
  editor.update([](Editor& e, Context<Editor>& cx) {
    e.line->anchor = 1;
    e.line->caret = 4;
    cx.notify();
  });
  w.get("field");
  EXPECT_EQ(asked(surface, Qt::ImCursorPosition).toInt(), 4);
  EXPECT_EQ(asked(surface, Qt::ImAnchorPosition).toInt(), 1);
  QInputMethodEvent replaced;
  replaced.setCommitString(u"X"_qs, -1, 1);
  QCoreApplication::sendEvent(surface, &replaced);
  w.get("field");
  EXPECT_EQ(editor.read().line->text, u"abcXef"_qs);
}

TEST(InputMethod, SurroundingTextCountsFromWhereTheInputCutIt) {
  testing::TestApp t;
  auto editor = t->new_entity<Editor>([&](Context<Editor>& cx) {
    return Editor{cx.app().focus_handle(), cx.app().focus_handle()};
  });
  auto w = t.open({400, 200}, editor);
  auto* surface = w.window().impl().surface.get();
  editor.read().field.focus(w.window());
  // 600 characters outside the basic plane, then 1000 Latin letters; the
  // caret among the letters, far enough in that the text around it is cut.
  editor.update([](Editor& e, Context<Editor>& cx) {
    e.line->text = QString(u"😀"_qs).repeated(600) + QString(1000, u'a');
    e.line->anchor = 0;
    e.line->caret = 2101;
    cx.notify();
  });
  w.get("field");
  // 1024 units before the caret fall inside a pair: the input starts one
  // unit earlier, at the character, and the positions count from there.
  const QString around = asked(surface, Qt::ImSurroundingText).toString();
  EXPECT_EQ(around.size(), 2200 - 1076);
  EXPECT_TRUE(around.front().isHighSurrogate());
  EXPECT_EQ(asked(surface, Qt::ImCursorPosition).toInt(), 2101 - 1076);
  EXPECT_EQ(asked(surface, Qt::ImAnchorPosition).toInt(), 0);  // before the window
}

// Keys as layouts beyond US deliver them: Qt names many by their Latin-1 or
// Unicode code point, some (a character bound to a spare keycode) not at
// all; each key's text is typed, once, into the focused input.
TEST(TypedKeys, EveryLayoutsCharactersReachTheInput) {
  testing::TestApp t;
  auto editor = t->new_entity<Editor>([&](Context<Editor>& cx) {
    return Editor{cx.app().focus_handle(), cx.app().focus_handle()};
  });
  auto w = t.open({400, 200}, editor);
  auto* surface = w.window().impl().surface.get();
  editor.read().field.focus(w.window());
  w.get("field");
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    QString typed;
  };
  const Case cases[] = {
      {"German umlaut", Qt::Key_Odiaeresis, Qt::NoModifier, u"ö"_qs, u"ö"_qs},
      {"German capital umlaut", Qt::Key_Adiaeresis, Qt::ShiftModifier, u"Ä"_qs, u"Ä"_qs},
      {"sharp s", Qt::Key_ssharp, Qt::NoModifier, u"ß"_qs, u"ß"_qs},
      {"French acute on its own key", Qt::Key_Eacute, Qt::NoModifier, u"é"_qs, u"é"_qs},
      {"Russian letter", 0x0424, Qt::NoModifier, u"ф"_qs, u"ф"_qs},
      {"euro through AltGr", 0x20ac, Qt::GroupSwitchModifier, u"€"_qs, u"€"_qs},
      {"CJK bound to a spare key", 0x4e2d, Qt::NoModifier, u"中"_qs, u"中"_qs},
      {"key Qt cannot name", 0, Qt::NoModifier, u"ñ"_qs, u"ñ"_qs},
      {"outside the basic plane", 0, Qt::NoModifier, u"😀"_qs, u"😀"_qs},
      {"US key, German text", Qt::Key_Minus, Qt::NoModifier, u"-"_qs, u"-"_qs},
      {"a dead key types nothing", Qt::Key_Dead_Circumflex, Qt::NoModifier, QString(), QString()},
      {"a Ctrl chord types nothing", Qt::Key_Odiaeresis, Qt::ControlModifier, u"ö"_qs, QString()},
  };
  for (const Case& c : cases) {
    const QString before = editor.read().line->text;
    w.press_key(c.key, int(c.modifiers), c.text.toStdString());
    EXPECT_EQ(editor.read().line->text, before + c.typed) << c.what;
  }
  // A dead key's character comes from the compose input method as a commit.
  QKeyEvent dead(QEvent::KeyPress, Qt::Key_Dead_Acute, Qt::NoModifier, QString());
  QCoreApplication::sendEvent(surface, &dead);
  QInputMethodEvent composed;
  composed.setCommitString(u"é"_qs);
  QCoreApplication::sendEvent(surface, &composed);
  w.get("field");
  EXPECT_TRUE(editor.read().line->text.endsWith(u"é"_qs)) << editor.read().line->text.toStdString();
}

}  // namespace
}  // namespace tarv::ui
