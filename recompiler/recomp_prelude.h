// The fixed head of every generated translation unit: integer types, the
// S_, E_ and C_ records exactly as the host lays them out, the module's
// context and setup entry, the callback prototypes and the flag and
// operand macros that the instruction templates use.
#pragma once

extern const char recomp_prelude[];
