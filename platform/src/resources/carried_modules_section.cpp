// The section .quillow_modules of a program that carries the layer's modules
// (carried_modules.h). platform_carry_modules makes carried_module_list.h for
// the program: a CARRIED("file name", "path of the stripped copy") per module.
#define CARRIED(name, file)                                 \
  ".quad 2f - 1f, 4f - 3f\n"                                \
  "1: .ascii \"" name "\"\n"                                \
  "2: .balign 16\n"                                         \
  "3: .incbin \"" file "\"\n"                               \
  "4: .balign 16\n"

__asm__(".pushsection .quillow_modules, \"a\", @progbits\n"
        ".balign 16\n"
        ".globl quillow_carried_modules\n"
        ".hidden quillow_carried_modules\n"
        "quillow_carried_modules:\n"
#include "carried_module_list.h"
        ".quad 0, 0\n"
        ".popsection\n");
