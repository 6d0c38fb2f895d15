#include "tarv/update/hand_over.hpp"

namespace tarv::platform::updates {

std::string_view hand_over_script() {
  // Every argument is a positional parameter used only in quotes, so paths
  // with spaces or shell characters are taken as they are. A failed move
  // back is said as such, with where the old folder now lies.
  return R"sh(exec 1>&2
pid=$1 new=$2 target=$3 backup=$4 reopen=$5
count=0
while kill -0 "$pid" 2>/dev/null; do
  count=$((count + 1))
  if [ "$count" -gt 1200 ]; then echo "app did not quit"; exit 1; fi
  sleep 0.1
done
if [ ! -d "$new" ]; then echo "new app missing"; exit 1; fi
mkdir -p -- "$(dirname -- "$backup")"
if ! mv -T -- "$target" "$backup"; then echo "could not move the old app"; exit 1; fi
if ! mv -T -- "$new" "$target"; then
  if mv -T -- "$backup" "$target"; then
    echo "could not move the new app; the old one is back"
  else
    echo "could not move the new app, nor put the old one back; it is kept at $backup"
  fi
  exit 1
fi
echo "updated $target"
if [ "$reopen" = "1" ]; then
  setsid -f -- "$target/bin/tarv" </dev/null >/dev/null 2>&1
fi
exit 0
)sh";
}

std::string backup_name(std::string_view version, long long now) {
  return "TARV-vezu " + std::string(version) + " (" + std::to_string(now < 0 ? 0 : now) + ")";
}

Result<DetachedChild> spawn_hand_over(pid_t pid, const std::filesystem::path& staged,
                                      const std::filesystem::path& installed,
                                      const std::filesystem::path& backup, bool reopen,
                                      int log_fd) {
  Command c;
  c.program = "/bin/sh";
  c.args = {"-c",
            std::string(hand_over_script()),
            "tarv-update",
            std::to_string(pid),
            staged.string(),
            installed.string(),
            backup.string(),
            reopen ? "1" : "0"};
  return start(c, log_fd);
}

}  // namespace tarv::platform::updates
