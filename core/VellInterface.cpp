#include "core/VellInterface.h"

#include <cstdarg>
#include <type_traits>

#include "core/VellErrorReporter.h"

// Constant initialisation is what lets static initialisers elsewhere report
// messages before this translation unit's turn; fail the build if a field
// ever breaks it.
static_assert(std::is_trivially_destructible<VellInterface>::value,
              "VELL must never be torn down at exit");
namespace {
[[maybe_unused]] constexpr VellInterface kConstantInitialisable{};
}  // namespace

VellInterface VELL;

namespace {
constexpr int kQuietReportLevel = 3;
constexpr int kNormalReportLevel = 1;
}  // namespace

VellErrorReporter *VellInterface::errorReporter() {
  if (!reporter_) {
    reporter_ = new VellErrorReporter();
    if (quiet_) reporter_->setReportLevel(kQuietReportLevel);
  }
  return reporter_;
}

void VellInterface::setErrorReporter(VellErrorReporter *reporter) { reporter_ = reporter; }

void VellInterface::quiet(bool on) {
  quiet_ = on ? 1 : 0;
  errorReporter()->setReportLevel(on ? kQuietReportLevel : kNormalReportLevel);
}

void VellInterface::error(int code, ...) {
  va_list args;
  va_start(args, code);
  libraryMessages()->errorArgs(code, args);
  va_end(args);
}

namespace {
void reportAdHoc(VellErrorReporter *reporter, int severity, const char *format, va_list args) {
  VellErrorEntry entry = {-1, severity, format};
  reporter->reportArgs(libraryMessages(), &entry, args);
}
}  // namespace

void VellInterface::error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  reportAdHoc(errorReporter(), 3, format, args);
  va_end(args);
}

void VellInterface::warning(const char *format, ...) {
  va_list args;
  va_start(args, format);
  reportAdHoc(errorReporter(), 2, format, args);
  va_end(args);
}

void VellInterface::message(const char *format, ...) {
  va_list args;
  va_start(args, format);
  reportAdHoc(errorReporter(), 1, format, args);
  va_end(args);
}
