// Built into every program of the sanitizer build only (cmake/Installer.cmake).
#include <dlfcn.h>

// The framework unloads the X11 extension library at exit while it still
// holds a shared-memory image header of it; kept loaded, the leak checker
// can name it and its suppression applies. Opened, not linked: a program
// without the X libraries must still start and say what is missing.
[[maybe_unused]] static const auto* const keptX11Extensions = ::dlopen ("libXext.so.6", RTLD_LAZY | RTLD_NODELETE);
