// kolumet42x.dll's export table as the loader sees it, against the .def file
// the DLL was linked with: every name at its ordinal (base 1, nothing else
// exported), each name and ordinal resolving to the address the import
// library bound, and imports from KERNEL32 and msvcrt only.
#include <gtest/gtest.h>

// Without GDI's declarations: its BITMAP is not Allegro's.
#define NOGDI
#include <windows.h>

#include <string.h>

#include "kolumet42x.h"

namespace {

struct DefEntry {
    const char *name;
    WORD ordinal;
};

// Written by CMake from src/companion/kolumet42x.def.
constexpr DefEntry kDef[] = {
#include "kolumet42x_def.inc"
};
constexpr DWORD kCount = sizeof kDef / sizeof kDef[0];

const unsigned char *module_base() {
    return reinterpret_cast<const unsigned char *>(GetModuleHandleA("kolumet42x.dll"));
}

const IMAGE_NT_HEADERS *nt_headers(const unsigned char *base) {
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
}

TEST(CompanionDll, ExportDirectoryHoldsTheDefFileExactly) {
    const unsigned char *base = module_base();
    ASSERT_NE(base, nullptr);
    const IMAGE_DATA_DIRECTORY &dd =
        nt_headers(base)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(dd.VirtualAddress, 0u);
    const auto *ed = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dd.VirtualAddress);
    EXPECT_STREQ(reinterpret_cast<const char *>(base + ed->Name), "kolumet42x.dll");
    EXPECT_EQ(ed->Base, 1u);
    ASSERT_EQ(ed->NumberOfFunctions, kCount);
    ASSERT_EQ(ed->NumberOfNames, kCount);
    const auto *names = reinterpret_cast<const DWORD *>(base + ed->AddressOfNames);
    const auto *ordinals = reinterpret_cast<const WORD *>(base + ed->AddressOfNameOrdinals);
    for (DWORD i = 0; i < kCount; ++i) {
        EXPECT_STREQ(reinterpret_cast<const char *>(base + names[i]), kDef[i].name);
        EXPECT_EQ(ordinals[i] + 1, kDef[i].ordinal) << kDef[i].name;
    }
}

TEST(CompanionDll, NamesAndOrdinalsResolveToTheImportedFunctions) {
    HMODULE dll = GetModuleHandleA("kolumet42x.dll");
    ASSERT_NE(dll, nullptr);
    for (const DefEntry &e : kDef) {
        FARPROC by_name = GetProcAddress(dll, e.name);
        FARPROC by_ordinal = GetProcAddress(dll, MAKEINTRESOURCEA(e.ordinal));
        EXPECT_NE(by_name, nullptr) << e.name;
        EXPECT_EQ(by_name, by_ordinal) << e.name << " @" << e.ordinal;
    }
    // Through dllimport, a function's address is the one the loader bound.
    EXPECT_EQ(reinterpret_cast<void *>(&kox_bounds),
              reinterpret_cast<void *>(GetProcAddress(dll, "kox_bounds")));
    EXPECT_EQ(reinterpret_cast<void *>(&kox_separate_mask),
              reinterpret_cast<void *>(GetProcAddress(dll, "kox_separate_mask")));
}

TEST(CompanionDll, ImportsFromKernel32AndMsvcrtOnly) {
    const unsigned char *base = module_base();
    ASSERT_NE(base, nullptr);
    const IMAGE_NT_HEADERS *nt = nt_headers(base);
    const IMAGE_DATA_DIRECTORY &dd = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(dd.VirtualAddress, 0u);
    for (const auto *id = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dd.VirtualAddress);
         id->Name != 0; ++id) {
        const char *name = reinterpret_cast<const char *>(base + id->Name);
        EXPECT_TRUE(_stricmp(name, "kernel32.dll") == 0 || _stricmp(name, "msvcrt.dll") == 0)
            << "imports from " << name;
    }
    EXPECT_EQ(nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress,
              0u);
}

}  // namespace
