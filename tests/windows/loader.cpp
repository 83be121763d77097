// Loads kolumet42.dll the way a program that links it at run time does, and
// checks its export table as the loader sees it: every name and every
// ordinal resolves, each pair to the same address, and the export directory
// holds the ten names at ordinals 1 to 10 and nothing else.  It also checks
// that the DLL imports from KERNEL32 and msvcrt only.
//
// It prints its success line last; anything short of that line is a failure
// (a program that never ran prints nothing and may still exit 0).
#include <windows.h>

#include <stdio.h>
#include <string.h>

namespace {

const char *const kExports[] = {
    "ko_check_bb_collision_bmp",        "ko_check_bb_collision_general",
    "ko_check_bb_collision_mask",       "ko_check_pp_collision",
    "ko_check_pp_collision_amount",     "ko_check_ppmask_collision",
    "ko_check_ppmask_collision_amount", "ko_create_lumet_mask",
    "ko_destroy_lumet_mask",            "ko_lumet_version_str",
};
constexpr DWORD kCount = sizeof kExports / sizeof kExports[0];

int failures = 0;

void fail(const char *what, const char *detail = "") {
    printf("FAIL: %s %s\n", what, detail);
    ++failures;
}

// The DLL beside this program, not one found on the search path.
HMODULE load_beside_me() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    char *slash = strrchr(path, '\\');
    if (!slash)
        slash = strrchr(path, '/');
    if (!slash || static_cast<size_t>(slash - path) + 15 >= MAX_PATH)
        return nullptr;
    strcpy(slash + 1, "kolumet42.dll");
    return LoadLibraryA(path);
}

const IMAGE_NT_HEADERS *nt_headers(HMODULE dll) {
    const auto *base = reinterpret_cast<const unsigned char *>(dll);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return nullptr;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    return nt->Signature == IMAGE_NT_SIGNATURE ? nt : nullptr;
}

void check_export_directory(HMODULE dll, const IMAGE_NT_HEADERS *nt) {
    const auto *base = reinterpret_cast<const unsigned char *>(dll);
    const IMAGE_DATA_DIRECTORY &dd = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dd.VirtualAddress == 0 || dd.Size == 0)
        return fail("no export directory");
    const auto *ed = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dd.VirtualAddress);
    const char *dll_name = reinterpret_cast<const char *>(base + ed->Name);
    if (_stricmp(dll_name, "kolumet42.dll") != 0)
        fail("export directory names the DLL", dll_name);
    if (ed->Base != 1)
        fail("ordinal base is not 1");
    if (ed->NumberOfFunctions != kCount)
        fail("export address table does not have ten entries");
    if (ed->NumberOfNames != kCount)
        fail("name table does not have ten names");
    if (ed->NumberOfFunctions != kCount || ed->NumberOfNames != kCount)
        return;

    const auto *functions = reinterpret_cast<const DWORD *>(base + ed->AddressOfFunctions);
    const auto *names = reinterpret_cast<const DWORD *>(base + ed->AddressOfNames);
    const auto *ordinals = reinterpret_cast<const WORD *>(base + ed->AddressOfNameOrdinals);
    for (DWORD i = 0; i < kCount; ++i) {
        const char *name = reinterpret_cast<const char *>(base + names[i]);
        if (strcmp(name, kExports[i]) != 0)
            fail("unexpected name in the name table:", name);
        // Name i must sit at ordinal i + 1, i.e. table index i.
        if (ordinals[i] != i)
            fail("name not at its pinned ordinal:", name);
        if (ordinals[i] >= kCount) {
            fail("name points past the address table:", name);
            continue;
        }
        const DWORD rva = functions[ordinals[i]];
        if (rva >= dd.VirtualAddress && rva < dd.VirtualAddress + dd.Size)
            fail("export is forwarded to another DLL:", kExports[i]);
        FARPROC by_name = GetProcAddress(dll, kExports[i]);
        if (reinterpret_cast<const unsigned char *>(by_name) != base + rva)
            fail("name resolves elsewhere than its table entry:", kExports[i]);
    }
}

void check_imports(HMODULE dll, const IMAGE_NT_HEADERS *nt) {
    const auto *base = reinterpret_cast<const unsigned char *>(dll);
    const IMAGE_DATA_DIRECTORY &dd = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dd.VirtualAddress == 0)
        return;
    for (const auto *id = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + dd.VirtualAddress);
         id->Name != 0; ++id) {
        const char *name = reinterpret_cast<const char *>(base + id->Name);
        if (_stricmp(name, "kernel32.dll") != 0 && _stricmp(name, "msvcrt.dll") != 0)
            fail("imports from a DLL other than KERNEL32 and msvcrt:", name);
    }
    if (nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress != 0)
        fail("has delay-loaded imports");
}

#if defined(__i386__)
// Calls the eight-int ko_check_bb_collision_general with zeros and returns
// how many bytes of arguments are still on the stack when it returns: 32
// under cdecl, where the caller removes them, 0 had the callee popped them.
int bytes_left_by_bb_general(FARPROC f) {
    int left;
    __asm__ volatile(
        "movl %%esp, %%esi\n\t"
        "pushl $0\n\tpushl $0\n\tpushl $0\n\tpushl $0\n\t"
        "pushl $0\n\tpushl $0\n\tpushl $0\n\tpushl $0\n\t"
        "call *%1\n\t"
        "movl %%esi, %0\n\t"
        "subl %%esp, %0\n\t"
        "movl %%esi, %%esp\n\t"
        : "=&r"(left)
        : "D"(f)
        : "eax", "ecx", "edx", "esi", "memory", "cc");
    return left;
}
#endif

}  // namespace

int main() {
    HMODULE dll = load_beside_me();
    if (!dll) {
        printf("FAIL: LoadLibrary(kolumet42.dll), error %lu\n", GetLastError());
        return 1;
    }

    for (DWORD i = 0; i < kCount; ++i) {
        FARPROC by_name = GetProcAddress(dll, kExports[i]);
        FARPROC by_ordinal = GetProcAddress(dll, MAKEINTRESOURCEA(i + 1));
        if (!by_name)
            fail("GetProcAddress by name:", kExports[i]);
        if (!by_ordinal)
            fail("GetProcAddress by ordinal for", kExports[i]);
        if (by_name != by_ordinal)
            fail("name and ordinal give different addresses:", kExports[i]);
    }
    // Nothing past the ten, and none of the names a linker exports on its own.
    if (GetProcAddress(dll, MAKEINTRESOURCEA(11)))
        fail("ordinal 11 resolves");
    const char *const absent[] = {"DllMain", "DllMain@12", "_ko_lumet_version_str",
                                  "ko_lumet_version_str@0"};
    for (const char *name : absent)
        if (GetProcAddress(dll, name))
            fail("unexpected export resolves:", name);

    // Ordinal 10 is the version query; calling it proves the address is code.
    using version_fn = const char *(__cdecl *)(void);
    auto version = reinterpret_cast<version_fn>(
        reinterpret_cast<void *>(GetProcAddress(dll, MAKEINTRESOURCEA(10))));
    if (!version || strcmp(version(), "1.4") != 0)
        fail("ordinal 10 does not return \"1.4\"");

#if defined(__i386__)
    if (FARPROC bb = GetProcAddress(dll, "ko_check_bb_collision_general")) {
        if (bytes_left_by_bb_general(bb) != 32)
            fail("ko_check_bb_collision_general does not leave its arguments to the caller (cdecl)");
    }
#endif

    const IMAGE_NT_HEADERS *nt = nt_headers(dll);
    if (!nt) {
        fail("no PE headers at the module base");
    } else {
        check_export_directory(dll, nt);
        check_imports(dll, nt);
    }

    if (!FreeLibrary(dll))
        fail("FreeLibrary");

    if (failures) {
        printf("kolumet42 loader test: %d failure(s)\n", failures);
        return 1;
    }
    printf("kolumet42 loader test: OK, %lu exports at ordinals 1-%lu\n", kCount, kCount);
    return 0;
}
