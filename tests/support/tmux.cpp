// The tmux harness. The program runs through a small shell wrapper that records its exit status
// and process id in the session's private folder.
#include "tests/support/tmux.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/renderer.h"

namespace testsupport {
namespace {

// A missing file reads as empty, which pid() and wait_exit() take as not there yet and bells() as
// none.
std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void pause_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// CGA/EGA/VGA default palette, for colours that arrive as RGB.
constexpr unsigned kRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// ANSI colour order (red = 1) and PC order (blue = 1) differ by swapping bits 0 and 2.
int pc_from_ansi(int a) { return (a & 8) | ((a & 1) << 2) | (a & 2) | ((a & 4) >> 2); }

int pc_from_rgb(unsigned rgb) {
  for (int i = 0; i < 16; ++i)
    if (kRgb[i] == rgb) return i;
  return -1;
}

// An entry of the 256-colour palette as the program sends the PC colours in that mode.
int pc_from_256(int n) {
  for (int i = 0; i < 16; ++i)
    if (platform::kPalette256[std::size_t(i)] == n) return i;
  return -1;
}

// Colours are kept in PC numbers and unswapped; parse_pane() swaps them per cell while reverse is
// set, so code 27 brings the old pair back. "0;97;44" leaves fg 15 and bg 1, attribute 0x1F.
struct SgrState {
  int fg = 7, bg = 0;
  bool reverse = false;

  // Applies one SGR parameter list ("0;97;44", "38;2;255;255;85").
  void apply(std::string_view params) {
    std::vector<int> p;
    int n = 0;
    bool any = false;
    for (char c : params) {
      if (c >= '0' && c <= '9')
        n = n * 10 + (c - '0'), any = true;
      else
        p.push_back(any ? n : 0), n = 0, any = false;
    }
    // The last parameter has no separator after it. An empty one counts as 0, so the list ""
    // becomes {0} and resets the colours.
    p.push_back(any ? n : 0);
    for (std::size_t i = 0; i < p.size(); ++i) {
      const int v = p[i];
      if (v == 0)
        fg = 7, bg = 0, reverse = false;
      else if (v == 7)
        reverse = true;
      else if (v == 27)
        reverse = false;
      else if (v >= 30 && v <= 37)
        fg = pc_from_ansi(v - 30);
      else if (v >= 90 && v <= 97)
        fg = pc_from_ansi(v - 90 + 8);
      else if (v == 39)
        fg = 7;
      else if (v >= 40 && v <= 47)
        bg = pc_from_ansi(v - 40);
      else if (v >= 100 && v <= 107)
        bg = pc_from_ansi(v - 100 + 8);
      else if (v == 49)
        bg = 0;
      else if ((v == 38 || v == 48) && i + 1 < p.size()) {
        // An unknown colour stays -1 and leaves the current one in place, yet its parameters are
        // skipped so that they are not read as codes of their own. "38;2;255;255;85" is 0xFFFF55,
        // entry 14.
        int colour = -1;
        if (p[i + 1] == 5 && i + 2 < p.size()) {
          // The first 16 entries are in ANSI order: "38;5;1" is red, PC colour 4. Higher ones are
          // matched against the renderer's own table.
          colour = p[i + 2] < 16 ? pc_from_ansi(p[i + 2]) : pc_from_256(p[i + 2]);
          i += 2;
        } else if (p[i + 1] == 2 && i + 4 < p.size()) {
          colour = pc_from_rgb(unsigned(p[i + 2]) << 16 | unsigned(p[i + 3]) << 8 | unsigned(p[i + 4]));
          i += 4;
        }
        if (colour >= 0) (v == 38 ? fg : bg) = colour;
      }
    }
  }
};

}  // namespace

// The reference points into rows and is valid as long as they are; outside the pane it is one
// shared blank cell, so callers need no range check.
const Cell& Pane::at(int row, int col) const {
  static const Cell blank;
  if (row < 1 || row > int(rows.size())) return blank;
  const auto& r = rows[row - 1];
  return col >= 1 && col <= int(r.size()) ? r[col - 1] : blank;
}

std::string Pane::text(int row, int col, int len) const {
  std::string s;
  for (int c = col; c < col + len; ++c) s += at(row, c).ch;
  return s;
}

bool Pane::contains(std::string_view s) const { return find(s).first != 0; }

// A match has to lie within one row. Whole cells are compared, because a cell's character can take
// several bytes, so the column counts cells and not bytes. An empty s is found at the first cell.
std::pair<int, int> Pane::find(std::string_view s) const {
  for (int r = 1; r <= int(rows.size()); ++r) {
    const auto& row = rows[r - 1];
    for (int c = 1; c <= int(row.size()); ++c) {
      std::size_t i = 0;
      for (int k = c; k <= int(row.size()) && i < s.size(); ++k) {
        const std::string& ch = row[k - 1].ch;
        if (s.compare(i, ch.size(), ch) != 0) break;
        i += ch.size();
      }
      if (i == s.size()) return {r, c};
    }
  }
  return {0, 0};
}

Pane parse_pane(std::string_view in, int rows, int cols) {
  Pane pane;
  pane.rows.assign(rows, std::vector<Cell>(cols));
  SgrState st;
  int r = 0, c = 0;
  for (std::size_t i = 0; i < in.size() && r < rows;) {
    const unsigned char b = in[i];
    if (b == '\n') {
      ++r, c = 0, ++i;
    } else if (b == 0x1b && i + 1 < in.size() && in[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < in.size() && !(in[j] >= 0x40 && in[j] <= 0x7e)) ++j;
      if (j < in.size() && in[j] == 'm') st.apply(in.substr(i + 2, j - i - 2));
      i = j + 1;
    } else if (b == 0x1b) {
      i += 2;  // some other escape: not a cell
    } else {
      // The lead byte tells the length: ╔ is E2 95 94, three bytes and one cell. Characters past
      // cols are counted but not stored.
      const std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (c < cols) {
        Cell& cell = pane.rows[r][c];
        cell.ch = std::string(in.substr(i, len));
        cell.fg = st.reverse ? st.bg : st.fg;
        cell.bg = st.reverse ? st.fg : st.bg;
      }
      ++c, i += len;
    }
  }
  return pane;
}

// Nothing can be escaped within single quotes, so a quote closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  q += '\'';
  return q;
}

// The exit status is dropped: a command that fails to start or prints nothing gives an empty
// string.
std::string run_command(const std::string& cmd) {
  std::string out;
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

Tmux::Tmux(TmuxOptions o) {
  static std::atomic<int> counter{0};
  // dir_ is empty when mkdtemp failed; going on would put tmux.conf and the other files at the
  // root.
  if (dir_.empty()) {
    std::perror("mkdtemp");
    std::abort();
  }
  folder_ = o.folder;
  if (folder_.empty()) {
    folder_ = dir_ + "/folder";
    mkdir(folder_.c_str(), 0700);
  }
  // The process id keeps test processes that run side by side apart, the counter the sessions
  // within one process.
  socket_ = "orlevan-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  rows_ = o.rows;
  cols_ = o.cols;
  {
    // The inner block closes the file, and so flushes it, before tmux starts and reads it.
    std::ofstream conf(dir_ + "/tmux.conf");
    conf << "set -g status off\nset -g escape-time 0\n";
    // Every bell the program rings adds a line to the bells file.
    conf << "set -g monitor-bell on\nset -g bell-action any\nset-hook -g alert-bell "
         << "\"run-shell \\\"echo >> " << dir_ << "/bells\\\"\"\n";
    if (o.extended_keys) conf << "set -g extended-keys on\n";
  }
  std::string binary = o.binary;
  // ORLEVAN_TEST_BINARY runs the black-box tests against another build of the program.
  if (const char* other = std::getenv("ORLEVAN_TEST_BINARY"); binary.empty() && other && *other)
    binary = other;
#ifdef ORLEVAN_BINARY
  if (binary.empty()) binary = ORLEVAN_BINARY;
#endif
  std::string env = "TERM=" + shell_quote(o.term);
  // Values are quoted but names are not, so k has to be a plain variable name.
  for (auto& [k, v] : o.env) env += " " + k + "=" + shell_quote(v);
  // A folder that cannot be entered ends as status 99 in the status file. The wrapper writes that
  // file under another name and renames it, so wait_exit() cannot see it half written.
  const std::string script = "cd " + shell_quote(folder_) + " || exit 99; echo $$ > " +
                             shell_quote(dir_ + "/pid") + "; " + env + " exec " + shell_quote(binary);
  // The wrapper: the shell's pid is the program's (exec), and the status lands in a file. The pane
  // then stays open, so what the program left on the terminal can still be read.
  const std::string wrapper =
      "sh -c " + shell_quote(script) + "; echo $? > " + shell_quote(dir_ + "/status.tmp") + "; mv " +
      shell_quote(dir_ + "/status.tmp") + " " + shell_quote(dir_ + "/status") + "; exec sleep 300";
  // Each shell that parses the command takes off one layer of quotes, hence the nested
  // shell_quote() calls. This first command on the socket starts the server, which reads the
  // configuration then.
  tmux("-f " + shell_quote(dir_ + "/tmux.conf") + " new-session -d -s main -x " + std::to_string(o.cols) +
       " -y " + std::to_string(o.rows) + " " + shell_quote("sh -c " + shell_quote(wrapper)));
}

Tmux::~Tmux() { tmux("kill-server"); }

std::string Tmux::tmux(const std::string& args) {
  return run_command("tmux -L " + socket_ + " " + args + " 2>/dev/null");
}

void Tmux::keys(std::initializer_list<std::string_view> names) {
  std::string args = "send-keys -t main";
  for (auto n : names) {
    args += ' ';
    args += shell_quote(n);
  }
  tmux(args);
}

void Tmux::type(std::string_view text) { tmux("send-keys -t main -l " + shell_quote(text)); }

void Tmux::bytes(std::string_view raw) {
  std::string args = "send-keys -t main -H";
  // Room for a blank, two digits and the terminator: ESC [ becomes " 1b 5b".
  char hex[4];
  for (unsigned char c : raw) std::snprintf(hex, sizeof hex, " %02x", c), args += hex;
  tmux(args);
}

std::vector<std::string> Tmux::screen(bool attributes) {
  std::string out = tmux(attributes ? "capture-pane -p -e -t main" : "capture-pane -p -t main");
  std::vector<std::string> lines;
  std::stringstream ss(out);
  for (std::string l; std::getline(ss, l);) lines.push_back(l);
  lines.resize(25);
  return lines;
}

// -N keeps trailing blanks, without which coloured space at the end of a row would be lost.
Pane Tmux::pane() { return parse_pane(tmux("capture-pane -p -e -N -t main"), rows_, cols_); }

int Tmux::bells() {
  const std::string s = read_file(dir_ + "/bells");
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

std::string Tmux::format(std::string_view fmt) {
  std::string out = tmux("display-message -p -t main " + shell_quote(fmt));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string Tmux::row(int r) {
  auto s = screen();
  return r >= 1 && r <= int(s.size()) ? s[r - 1] : std::string();
}

// The text has to stand within one line. The pane is read at least once, even with a timeout of 0.
bool Tmux::wait_for(std::string_view text, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    for (const auto& l : screen())
      if (l.find(text) != std::string::npos) return true;
    pause_briefly();
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

std::optional<int> Tmux::wait_exit(int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    std::string s = read_file(dir_ + "/status");
    if (!s.empty()) return std::atoi(s.c_str());
    pause_briefly();
  } while (std::chrono::steady_clock::now() < end);
  return std::nullopt;
}

// The shell creates the file before it writes to it, so an empty one means try again; 250 rounds
// of 20 ms give it at least five seconds.
int Tmux::pid() {
  for (int i = 0; i < 250; ++i) {
    std::string s = read_file(dir_ + "/pid");
    if (!s.empty()) return std::atoi(s.c_str());
    pause_briefly();
  }
  return 0;
}

}  // namespace testsupport
