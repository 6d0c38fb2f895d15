#include "shell/launch_inbox.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace tarv::handover {

namespace {

bool file_id(const std::filesystem::path& path, std::uint64_t& device, std::uint64_t& inode) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  device = st.st_dev;
  inode = st.st_ino;
  return true;
}

}  // namespace

void Inbox::note_bound() { file_id(path_, bound_device_, bound_inode_); }

Inbox::~Inbox() {
  watch_.reset();
  if (!listener_) return;
  // The name goes with the window, unless another window has bound it
  // since (the file there is then another one).
  std::uint64_t device = 0, inode = 0;
  if (file_id(path_, device, inode) && device == bound_device_ && inode == bound_inode_ &&
      inode != 0)
    ::unlink(path_.c_str());
}

}  // namespace tarv::handover
