// The process environment as UTF-8 text.
#pragma once

namespace tetrabloom {

// The variable's value, or null when it is unset. Linux: getenv. Windows: read from the wide
// environment and converted to UTF-8, never through the ANSI code page (a user folder such as
// C:\Users\<Japanese name> would not survive it). Main thread; the text stays valid until the
// next call for the same name.
const char* EnvironmentValue(const char* name);

}  // namespace tetrabloom
