// The menu field: a highlight over its menu items, moved by the arrows, Tab, Home, End and letters;
// Enter chooses. The highlighted item shows in its selected colour (only the attributes change) and
// is the active area, so a window opened by its procedure cascades next to it.
#include <cctype>
#include <string>

#include "screen/field_runners.h"
#include "screen/text.h"

namespace screen {

namespace key = platform::key;

namespace {

class MenuRun {
 public:
  explicit MenuRun(FieldRun& f) : f_(f), m_(f.state.menu) {}

  Outcome run() {
    f_.ui.menu_choice = 0;
    if (m_.empty()) return Outcome::Complete;
    h_ = entry_item();
    if (h_ < 0) return Outcome::Complete;  // nothing can be highlighted
    if (f_.completion()) return choose();
    for (;;) {
      const MenuEntry& e = m_[std::size_t(h_)];
      const std::uint8_t sel = f_.ui.selected_of(f_.win.selected[std::size_t(e.item)]);
      f_.ui.put_attr(e.row, e.col, e.width, sel);
      f_.ui.active = {e.row, e.col, e.width};
      std::string_view topic = f_.win.item(e.item).help;
      if (topic.empty()) topic = f_.item.help;
      const int k = f_.ui.read_field_key(topic);
      f_.ui.put_attr(e.row, e.col, e.width, f_.ui.attr_of(f_.win.normal[std::size_t(e.item)]));
      if (f_.ui.alerted(k)) {
        f_.held() = std::string(text(h_));
        return Outcome::Alert;
      }
      if (auto out = key_(k)) return *out;
    }
  }

 private:
  int size() const { return int(m_.size()); }
  std::string_view text(int i) const { return f_.win.item(m_[std::size_t(i)].item).text; }

  bool blank_text(int i) const { return screen::blank(text(i)); }
  // Only blanks (0x20) on the screen: such an item cannot be highlighted.
  bool blank(int i) const {
    const MenuEntry& e = m_[std::size_t(i)];
    for (int c = 0; c < e.width; ++c)
      if (f_.ui.video().get(e.row, e.col + c).ch != ' ') return false;
    return true;
  }
  // From i on in menu order (step +1 or -1, wrapping), the first item that can be highlighted.
  int usable_from(int i, int step) const {
    for (int n = 0; n < size(); ++n, i = (i + step + size()) % size())
      if (!blank(i)) return i;
    return -1;
  }

  int entry_item() const {
    int first = 0;
    if (const VarRef* v = f_.var()) {
      const std::string value = v->text();
      for (int i = 0; i < size(); ++i) {
        const std::string t = pad(text(i), value.size());
        // A blank variable matches no item: the menu then starts on its first item.
        if (t == value && text(i).size() <= value.size() && !blank_text(i)) {
          first = i;
          break;
        }
      }
    }
    return usable_from(first, +1);
  }

  // The chosen item is the active area however it was chosen (completion mode and letters too),
  // so the window of its procedure cascades next to it.
  Outcome choose() {
    const MenuEntry& e = m_[std::size_t(h_)];
    f_.ui.active = {e.row, e.col, e.width};
    f_.ui.menu_choice = h_ + 1;
    if (const VarRef* v = f_.var()) v->set_text(text(h_));
    f_.held() = std::string(text(h_));
    return Outcome::Complete;
  }
  Outcome leave_forward() {
    f_.ui.menu_choice = 0;
    return Outcome::Complete;
  }
  Outcome leave_backward() {
    f_.ui.menu_choice = 0;
    return Outcome::Backward;
  }
  void move_to(int i, int step) {
    if (i < 0) return;
    const int u = usable_from(i, step);
    if (u >= 0) h_ = u;
  }
  // Left / Right without a neighbour: along the opposite links to the far end of the row.
  void far_end(Dir opposite) {
    int i = h_;
    for (int n = 0; n < size(); ++n) {
      const int j = m_[std::size_t(i)].nb[opposite];
      if (j < 0 || j == h_) break;
      i = j;
    }
    move_to(i, +1);
  }

  std::optional<Outcome> key_(int k) {
    const bool wrap = f_.item.menu.wrap;
    const int* nb = m_[std::size_t(h_)].nb;
    switch (k) {
      case key::Enter:
        return choose();
      case key::Esc:
        return leave_backward();
      case key::Up:
        if (nb[kUp] < 0) return leave_backward();
        move_to(nb[kUp], -1);
        return {};
      case key::Down:
        if (nb[kDown] < 0) return wrap ? choose() : leave_forward();
        move_to(nb[kDown], +1);
        return {};
      case key::Left:
        if (nb[kLeft] < 0)
          far_end(kRight);
        else
          move_to(nb[kLeft], -1);
        return {};
      case key::Right:
        if (nb[kRight] < 0)
          far_end(kLeft);
        else
          move_to(nb[kRight], +1);
        return {};
      case key::Home:
        move_to(0, +1);
        return {};
      case key::End:
        move_to(size() - 1, -1);
        return {};
      case key::Tab:
        if (h_ + 1 >= size()) {
          if (!wrap) return leave_forward();
          move_to(0, +1);
        } else {
          move_to(h_ + 1, +1);
        }
        return {};
      case key::ShiftTab:
        if (h_ == 0) {
          if (!wrap) return leave_backward();
          move_to(size() - 1, -1);
        } else {
          move_to(h_ - 1, -1);
        }
        return {};
      default:
        return letter(k);
    }
  }

  // Ctrl-E and Alt-E act as E; function keys find nothing.
  std::optional<Outcome> letter(int k) {
    const int ch = std::toupper(k & 0xFF);
    for (int n = 1; n < size(); ++n) {
      const int i = (h_ + n) % size();
      const Item& it = f_.win.item(m_[std::size_t(i)].item);
      bool match;
      if (it.hotkey) {
        match = it.hotkey == k;
      } else {
        const auto p = it.text.find_first_not_of(' ');
        match = p != std::string_view::npos && std::toupper(static_cast<unsigned char>(it.text[p])) == ch;
      }
      if (match && !blank(i)) {
        h_ = i;
        if (f_.item.menu.choose_on_letter) return choose();
        return {};
      }
    }
    f_.ui.sound_beep();
    return {};
  }

  FieldRun& f_;
  const std::vector<MenuEntry>& m_;
  int h_ = 0;
};

}  // namespace

Outcome run_menu(FieldRun& f) { return MenuRun(f).run(); }

}  // namespace screen
