// The Application object.
#include "platform/rtl/Application.h"

#include <unistd.h>

#include <climits>

namespace vcl {

namespace {
// One static object holds the title for the whole process, while ExeName asks the kernel anew on
// each call.
TApplication GApplication;
}

TApplication* const Application = &GApplication;

String TApplication::ExeName() const {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return String();
  return String(buf, static_cast<size_t>(n));
}

}  // namespace vcl
