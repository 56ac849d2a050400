/*
 * Holds one replaceable source for each style; the getters call the installed source, or give the
 * default-constructed style when none is installed or an empty function was set.
 */
#include "workspace/selectionstyle.h"

#include <utility>

namespace tessavo {

namespace {
std::function<TMarkStyle()>& MarkSource() {
  static std::function<TMarkStyle()> source;
  return source;
}
std::function<TPickStyle()>& PickSource() {
  static std::function<TPickStyle()> source;
  return source;
}
}  // namespace

TMarkStyle CurrentMarkStyle() { return MarkSource() ? MarkSource()() : TMarkStyle{}; }
void SetMarkStyleSource(std::function<TMarkStyle()> source) { MarkSource() = std::move(source); }

TPickStyle CurrentPickStyle() { return PickSource() ? PickSource()() : TPickStyle{}; }
void SetPickStyleSource(std::function<TPickStyle()> source) { PickSource() = std::move(source); }

}  // namespace tessavo
