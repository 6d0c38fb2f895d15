// A holder gone without its exit record: the relay's model of a watched
// launch becomes its checkpoint when it is newer than the holder's own,
// and is read back as the screen the viewer last saw.
#include <stdlib.h>

#include <filesystem>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "../src/parts.hpp"
#include "tarv/holder/files.hpp"

namespace tarv::runtime {
namespace {

namespace fs = std::filesystem;

class KeptScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarv-kept-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    spec_.host_id = "host";
    spec_.session_id = "s";
    spec_.launch_id = "8F14E45F-CEEA-467F-A0E6-2F5B0C5B7A11";
    spec_.auth_token = std::string(32, 'k');
    const auto p = holder::paths(dir_.string(), spec_.launch_id);
    spec_.endpoint = p.socket;
    spec_.ready = p.ready;
    spec_.cols = 80;
    spec_.rows = 24;
    ASSERT_TRUE(holder::atomic_file(p.spec, holder::write_spec(spec_)));
    auto t = terminal::Terminal::new_with_facts(80, 24, terminal::default_display_facts());
    ASSERT_TRUE(t);
    live_ = std::make_shared<Live>(spec_.session_id, spec_.launch_id, std::move(*t));
    live_->pid = 10;
    live_->holder_pid = 11;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void show(std::uint64_t seq, std::string_view text) {
    ASSERT_TRUE(live_->output(
        seq, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  }

  // The screen text of the checkpoint on disk; empty when there is none.
  std::string kept_text() {
    auto saved = holder::checkpoint(spec_);
    if (!saved || !*saved) return {};
    auto restored =
        terminal::Terminal::restore_for_controller((*saved)->snapshot, (*saved)->welcome.facts);
    if (!restored) return {};
    return restored->terminal.text().value_or("");
  }

  fs::path dir_;
  holder::Spec spec_;
  std::shared_ptr<Live> live_;
};

TEST_F(KeptScreen, AWatchedModelNewerThanTheCheckpointReplacesIt) {
  show(1, "T100\r\n");
  // The holder's own checkpoint, one interval behind.
  {
    std::lock_guard lock(live_->mutex);
    auto snap = live_->terminal.snapshot();
    ASSERT_TRUE(snap);
    holder::Welcome w;
    w.host_id = spec_.host_id;
    w.session_id = spec_.session_id;
    w.launch_id = spec_.launch_id;
    w.auth_token = spec_.auth_token;
    w.pid = 10;
    w.holder_pid = 11;
    w.cols = 80;
    w.rows = 24;
    w.sequence = 1;
    w.snapshot_bytes = snap->size();
    w.snapshot_sha256 = holder::sha256_hex(*snap);
    ASSERT_TRUE(holder::write_checkpoint(spec_, w, *snap));
  }
  show(2, "T200\r\n");
  show(3, "T300\r\n");
  EXPECT_EQ(kept_text().find("T300"), std::string::npos);

  ASSERT_TRUE(keep_model_screen(dir_, *live_));
  const auto text = kept_text();
  EXPECT_NE(text.find("T300"), std::string::npos) << text;
  EXPECT_EQ((*holder::checkpoint(spec_))->welcome.sequence, 3u);
}

TEST_F(KeptScreen, AYoungLaunchWithoutACheckpointGetsOne) {
  show(1, "T100\r\n");
  ASSERT_TRUE(keep_model_screen(dir_, *live_));
  EXPECT_NE(kept_text().find("T100"), std::string::npos);
}

TEST_F(KeptScreen, AnUnwatchedModelLeavesTheHoldersCheckpoint) {
  // Its history is cut short while nobody watches; the holder keeps more.
  show(1, "T100\r\n");
  {
    std::lock_guard lock(live_->mutex);
    live_->unwatch_if_alone_locked();
  }
  // A launch younger than the holder's first checkpoint: what the model
  // has is all there is.
  ASSERT_TRUE(keep_model_screen(dir_, *live_));
  ASSERT_TRUE(*holder::checkpoint(spec_));
  EXPECT_NE(kept_text().find("T100"), std::string::npos);
  // Once the holder has one of its own, it is left alone.
  show(2, "T200\r\n");
  ASSERT_TRUE(keep_model_screen(dir_, *live_));
  EXPECT_EQ((*holder::checkpoint(spec_))->welcome.sequence, 1u);
}

TEST_F(KeptScreen, AModelLaidOutAgainForNewCellsIsStillKept) {
  // A window telling its font's cells: the holder lays its screen out
  // again at its size and says so, before it ever reported a size of its
  // own to this relay.
  show(1, "T100\r\n");
  auto facts = terminal::default_display_facts();
  facts.cell_width = 9;
  facts.cell_height = 19;
  ASSERT_TRUE(live_->display_changed(2, facts));
  show(3, "T300\r\n");
  EXPECT_EQ(live_->terminal.cols(), 80);
  EXPECT_EQ(live_->terminal.rows(), 24);
  ASSERT_TRUE(keep_model_screen(dir_, *live_));
  const auto text = kept_text();
  EXPECT_NE(text.find("T100"), std::string::npos) << text;
  EXPECT_NE(text.find("T300"), std::string::npos) << text;
}

}  // namespace
}  // namespace tarv::runtime
