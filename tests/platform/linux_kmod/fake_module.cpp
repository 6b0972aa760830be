// SPDX-License-Identifier: GPL-3.0-or-later
// Not a kernel module: an object file with just what depmod and libkmod read
// of one. Its modinfo holds MOD_DESCRIPTION, it exports MOD_EXPORT (so that
// depmod sees other files depend on it) and calls MOD_IMPORT.
#define TOLVANE_STRING2(x) #x
#define TOLVANE_STRING(x) TOLVANE_STRING2(x)

extern "C" {
#ifdef MOD_DESCRIPTION
__attribute__((section(".modinfo"), used, aligned(1))) static const char tolvane_description[] =
    "description=" MOD_DESCRIPTION;
#endif
__attribute__((section(".modinfo"), used, aligned(1))) static const char tolvane_license[] =
    "license=GPL";

#ifdef MOD_EXPORT
#define TOLVANE_KSYMTAB2(x) __ksymtab_##x
#define TOLVANE_KSYMTAB(x) TOLVANE_KSYMTAB2(x)
int MOD_EXPORT(void) { return 1; }
__attribute__((used)) const void* TOLVANE_KSYMTAB(MOD_EXPORT) = (const void*)&MOD_EXPORT;
__attribute__((section("__ksymtab_strings"), used, aligned(1))) static const char tolvane_export[] =
    TOLVANE_STRING(MOD_EXPORT);
#endif

#ifdef MOD_IMPORT
int MOD_IMPORT(void);
__attribute__((used)) const void* tolvane_import = (const void*)&MOD_IMPORT;
#endif
}
