/*
 * Reuses a finished users file or makes it from scratch. A marker file shows that the file was
 * completed, and a trial SHARE shows that the store can still open it. If either test fails, the
 * folder is removed and n records are added again.
 */
#include "bench/support/users_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/fakes/fake_clock.h"

namespace benchsupport {

namespace fs = std::filesystem;

data::StoreOptions no_sync() {
  data::StoreOptions o;
  o.sync = false;
  return o;
}

std::string users_folder(const std::string& name, long n,
                         const std::function<void(std::uint8_t*, long)>& fill) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path dir = fs::path(tmp && *tmp ? tmp : "/tmp") / name;
  fakes::FakeClock clock;
  data::ThrowingHost host(platform::real_file_system(), clock);
  // Only the marker's existence is tested, not the count inside it, so a different n needs a
  // different name.
  if (fs::exists(dir / "complete")) {
    data::Station st(host, no_sync(), dir.string());
    st.SHARE(st.BBS());
    if (st.ERRORCODE() == 0) return dir.string();
  }
  fs::remove_all(dir);
  fs::create_directories(dir);
  data::Station st(host, no_sync(), dir.string());
  auto& f = st.BBS();
  st.CREATE(f);
  st.SHARE(f);
  for (long i = 0; i < n; ++i) {
    st.CLEAR(f);
    fill(f.data(), i);
    st.ADD(f);
  }
  st.CLOSE(f);
  // Written last: a run cut short leaves no marker and the next run starts the file again.
  std::ofstream(dir / "complete") << n << '\n';
  return dir.string();
}

}  // namespace benchsupport
