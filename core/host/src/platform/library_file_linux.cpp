// Linux checks of ELF library files, read with pread only: nothing is mapped, so a truncated file
// cannot hurt the process here.
#include "platform/library_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <pembrix/regular_file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace ostrana::platform {

namespace {

constexpr unsigned char native_elf_class = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char native_byte_order = __BYTE_ORDER == __LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
constexpr ElfW(Half) native_machine = EM_X86_64;
#elif defined(__aarch64__)
constexpr ElfW(Half) native_machine = EM_AARCH64;
#else
constexpr ElfW(Half) native_machine = EM_NONE; // not checked here; the loader refuses
#endif

// Dynamic sections, string tables, section header tables and symbol tables beyond these sizes are
// not real libraries' and are not read.
constexpr std::uint64_t dynamic_entry_limit = 65536;
constexpr std::uint64_t string_table_limit = 16 * 1024 * 1024;
constexpr std::uint64_t section_limit = 65536;
constexpr std::uint64_t symbol_limit = 1024 * 1024;
// The largest section of the loader's relocations or of the dynamic section added to a file's layout
// digest; a larger one is left out of it.
constexpr std::uint64_t relocation_limit = 4 * 1024 * 1024;
constexpr std::uint64_t note_segment_limit = 65536;

// A file opened for reading, closed with its owner; only a regular file is read.
class library_file
{
public:
    // Opened without waiting: a FIFO would otherwise block the open until a writer comes (and
    // some devices until they are ready); and a terminal never becomes the controlling one. The
    // flags change nothing for a regular file.
    explicit library_file(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)), open_error_(fd_ < 0 ? errno : 0)
    {
        struct stat info {};
        // A socket cannot be opened at all; stat still tells what it is.
        const bool examined = fd_ >= 0 ? fstat(fd_, &info) == 0 : ::stat(path.c_str(), &info) == 0;
        kind_ = examined ? pembrix::irregular_file_kind(static_cast<unsigned>(info.st_mode)) : nullptr;
        regular_ = examined && fd_ >= 0 && S_ISREG(info.st_mode);
        size_ = regular_ ? static_cast<std::uint64_t>(info.st_size) : 0;
        id_ = {info.st_dev, info.st_ino};
        if (regular_)
            stamp_ = stamp_of(info);
    }
    ~library_file()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    library_file(const library_file&) = delete;
    library_file& operator=(const library_file&) = delete;

    bool is_regular() const { return regular_; }
    bool is_open() const { return fd_ >= 0; }
    // Why the open failed (0 when it did not).
    int open_error() const { return open_error_; }
    // What the path leads to, links followed, when that is no regular file ("a FIFO", ...); null
    // for a regular file and for a path that cannot be examined (the loader reports those).
    const char* irregular_kind() const { return kind_; }
    std::uint64_t size() const { return size_; }
    // Device and inode: the same file under any name.
    std::pair<dev_t, ino_t> id() const { return id_; }
    // The regular file opened, as it stood then.
    const std::optional<file_stamp>& stamp() const { return stamp_; }

    // Exactly size bytes at offset; false when they are not all in the file.
    bool read(void* buffer, std::uint64_t size, std::uint64_t offset) const
    {
        if (offset > size_ || size_ - offset < size)
            return false;
        auto* bytes = static_cast<char*>(buffer);
        while (size > 0)
        {
            const ssize_t n = pread(fd_, bytes, size, static_cast<off_t>(offset));
            if (n <= 0)
                return false;
            bytes += n;
            size -= static_cast<std::uint64_t>(n);
            offset += static_cast<std::uint64_t>(n);
        }
        return true;
    }

private:
    int fd_;
    int open_error_;
    const char* kind_ = nullptr;
    bool regular_ = false;
    std::uint64_t size_ = 0;
    std::pair<dev_t, ino_t> id_ {};
    std::optional<file_stamp> stamp_;
};

// The ELF header of a file made for this process's word size and byte order; false for any
// other file.
bool read_native_header(const library_file& file, ElfW(Ehdr)& header)
{
    return file.is_regular() && file.read(&header, sizeof header, 0) && header.e_ident[EI_MAG0] == ELFMAG0 &&
           header.e_ident[EI_MAG1] == ELFMAG1 && header.e_ident[EI_MAG2] == ELFMAG2 &&
           header.e_ident[EI_MAG3] == ELFMAG3 && header.e_ident[EI_CLASS] == native_elf_class &&
           header.e_ident[EI_DATA] == native_byte_order;
}

bool for_this_processor(const ElfW(Ehdr)& header)
{
    return native_machine == EM_NONE || header.e_machine == native_machine;
}

// Reads the program headers into segments (when not null); false, with why, at the first one
// that lies beyond the file or describes a loadable segment ending beyond it.
bool check_segments(const library_file& file, const ElfW(Ehdr)& header, const std::string& path,
                    std::vector<ElfW(Phdr)>* segments, std::string& why)
{
    for (ElfW(Half) i = 0; header.e_phentsize == sizeof(ElfW(Phdr)) && i < header.e_phnum; ++i)
    {
        ElfW(Phdr) segment {};
        if (!file.read(&segment, sizeof segment, header.e_phoff + std::uint64_t {i} * sizeof segment))
        {
            why = fmt::format("{}: the file is truncated: its program headers end beyond its {} bytes", path,
                              file.size());
            return false;
        }
        if (segment.p_type == PT_LOAD && (segment.p_offset > file.size() || file.size() - segment.p_offset < segment.p_filesz))
        {
            why = fmt::format("{}: the file is truncated: a loadable segment ends beyond its {} bytes", path, file.size());
            return false;
        }
        if (segments)
            segments->push_back(segment);
    }
    return true;
}

// What a library's dynamic section asks of the loader.
struct library_needs
{
    std::vector<std::string> libraries; // DT_NEEDED, in order
    std::optional<std::string> runpath; // DT_RUNPATH
    std::optional<std::string> rpath;   // DT_RPATH, which the loader ignores beside a DT_RUNPATH
};

// The file offset of an address of the loaded library, through the loadable segment that holds
// it; false when none does.
bool file_offset_of(std::uint64_t address, const std::vector<ElfW(Phdr)>& segments, std::uint64_t& offset)
{
    for (const auto& segment : segments)
    {
        if (segment.p_type == PT_LOAD && address >= segment.p_vaddr && address - segment.p_vaddr < segment.p_filesz)
        {
            offset = segment.p_offset + (address - segment.p_vaddr);
            return true;
        }
    }
    return false;
}

// The entries of the library's dynamic section; none where it has none or they cannot be read.
std::vector<ElfW(Dyn)> read_dynamic_entries(const library_file& file, const std::vector<ElfW(Phdr)>& segments)
{
    const ElfW(Phdr)* dynamic = nullptr;
    for (const auto& segment : segments)
        if (segment.p_type == PT_DYNAMIC)
            dynamic = &segment;
    if (!dynamic)
        return {};
    std::vector<ElfW(Dyn)> entries(std::min<std::uint64_t>(dynamic->p_filesz / sizeof(ElfW(Dyn)), dynamic_entry_limit));
    if (!file.read(entries.data(), entries.size() * sizeof(ElfW(Dyn)), dynamic->p_offset))
        return {};
    return entries;
}

// Whatever cannot be read is left out: the loader then reports the library itself.
library_needs read_needs(const library_file& file, const std::vector<ElfW(Phdr)>& segments)
{
    library_needs needs;
    const std::vector<ElfW(Dyn)> entries = read_dynamic_entries(file, segments);
    if (entries.empty())
        return needs;

    std::uint64_t table_address = 0;
    std::uint64_t table_size = 0;
    std::vector<std::uint64_t> needed;
    std::optional<std::uint64_t> runpath;
    std::optional<std::uint64_t> rpath;
    for (const auto& entry : entries)
    {
        if (entry.d_tag == DT_NULL)
            break;
        switch (entry.d_tag)
        {
        case DT_NEEDED: needed.push_back(entry.d_un.d_val); break;
        case DT_STRTAB: table_address = entry.d_un.d_ptr; break;
        case DT_STRSZ: table_size = entry.d_un.d_val; break;
        case DT_RUNPATH: runpath = entry.d_un.d_val; break;
        case DT_RPATH: rpath = entry.d_un.d_val; break;
        default: break;
        }
    }
    std::uint64_t table_offset = 0;
    if (table_size > string_table_limit || !file_offset_of(table_address, segments, table_offset))
        return needs;
    std::string table(table_size, '\0');
    if (!file.read(table.data(), table.size(), table_offset))
        return needs;
    const auto text_at = [&](std::uint64_t at) {
        if (at >= table.size())
            return std::string();
        const std::size_t end = table.find('\0', at);
        return table.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    for (const auto at : needed)
        needs.libraries.push_back(text_at(at));
    if (runpath)
        needs.runpath = text_at(*runpath);
    else if (rpath)
        needs.rpath = text_at(*rpath);
    return needs;
}

// The folders of a search path, with $ORIGIN (or ${ORIGIN}) replaced by origin. Folders with
// other substitutions ($LIB, $PLATFORM) and empty ones are left out: the loader settles those.
std::vector<std::string> search_folders(std::string_view search_path, const std::string& origin)
{
    std::vector<std::string> folders;
    while (!search_path.empty())
    {
        const std::size_t colon = search_path.find(':');
        std::string folder(search_path.substr(0, colon));
        search_path.remove_prefix(colon == std::string_view::npos ? search_path.size() : colon + 1);
        for (const std::string_view token : {"${ORIGIN}", "$ORIGIN"})
            for (std::size_t at = folder.find(token); at != std::string::npos; at = folder.find(token, at + origin.size()))
                folder.replace(at, token.size(), origin);
        if (!folder.empty() && folder.find('$') == std::string::npos)
            folders.push_back(std::move(folder));
    }
    return folders;
}

// A library of the closure of a plug-in's needs, as the loader reaches it.
struct closure_library
{
    std::string path;
    std::string needed_by;                     // "plug-in: needs library: needs ", to name it in a refusal
    std::vector<std::string> inherited_folders; // the RPATH folders of the libraries that brought it in
};

// The loader takes a library that the process already holds under that name without opening
// any file for it.
bool already_loaded(const std::string& name)
{
    void* library = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
    {
        dlerror();
        return false;
    }
    dlclose(library);
    return true;
}

// The GNU build-id note of the file's note segments: the linker's digest of the file it wrote,
// which tells builds apart without reading them whole. Empty when there is none.
std::string read_build_id(const library_file& file, const std::vector<ElfW(Phdr)>& segments)
{
    for (const auto& segment : segments)
    {
        if (segment.p_type != PT_NOTE || segment.p_filesz > note_segment_limit)
            continue;
        std::string notes(segment.p_filesz, '\0');
        if (!file.read(notes.data(), notes.size(), segment.p_offset))
            continue;
        // Each note: its header, then its name and its content, each padded to the segment's alignment.
        const std::uint64_t align = segment.p_align == 8 ? 8 : 4;
        const auto padded = [align](std::uint64_t size) { return (size + align - 1) / align * align; };
        for (std::uint64_t at = 0; notes.size() - at >= sizeof(ElfW(Nhdr));)
        {
            ElfW(Nhdr) note {};
            std::memcpy(&note, notes.data() + at, sizeof note);
            const std::uint64_t name_at = at + sizeof note;
            const std::uint64_t content_at = name_at + padded(note.n_namesz);
            if (content_at > notes.size() || notes.size() - content_at < note.n_descsz)
                break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == sizeof "GNU" && note.n_descsz > 0 &&
                std::memcmp(notes.data() + name_at, "GNU", sizeof "GNU") == 0)
                return notes.substr(content_at, note.n_descsz);
            at = content_at + padded(note.n_descsz);
            if (at > notes.size())
                break;
        }
    }
    return {};
}

// Whether the library asks the loader never to unload it (linked with -z nodelete).
bool marked_never_unloaded(const library_file& file, const std::vector<ElfW(Phdr)>& segments)
{
    for (const auto& entry : read_dynamic_entries(file, segments))
    {
        if (entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_NODELETE) != 0)
            return true;
    }
    return false;
}

// What a library's dynamic symbols tell of its life in the process.
struct dynamic_symbol_facts
{
    // The symbols it defines with the binding the loader keeps one definition of per process.
    std::vector<std::string> unique;
    // Whether it registers destructors of thread_local objects: it imports the registration of the
    // C++ run time or of the C library (it brings the former itself when linked with
    // -static-libstdc++). The loader then keeps it while the threads that registered them live.
    bool registers_thread_exit = false;
    // Of the section headers, the symbols and their names, the relocations and the dynamic section,
    // as checked_file tells.
    std::uint64_t layout_digest = 0;
};

// digest with bytes added to it.
std::uint64_t digest_with(std::uint64_t digest, const void* bytes, std::size_t size)
{
    return (digest ^ std::hash<std::string_view> {}(std::string_view(static_cast<const char*>(bytes), size))) *
           1099511628211u;
}

// None for a file whose section headers do not list its dynamic symbols (or cannot be read).
std::optional<dynamic_symbol_facts> read_dynamic_symbols(const library_file& file, const ElfW(Ehdr)& header)
{
    if (header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shnum > section_limit)
        return std::nullopt;
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    if (!file.read(sections.data(), sections.size() * sizeof(ElfW(Shdr)), header.e_shoff))
        return std::nullopt;
    std::optional<dynamic_symbol_facts> facts;
    for (const auto& symbols : sections)
    {
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_link >= sections.size() ||
            symbols.sh_entsize != sizeof(ElfW(Sym)) || symbols.sh_size / sizeof(ElfW(Sym)) > symbol_limit)
            continue;
        const ElfW(Shdr)& names = sections[symbols.sh_link];
        if (names.sh_size > string_table_limit)
            continue;
        std::vector<ElfW(Sym)> entries(symbols.sh_size / sizeof(ElfW(Sym)));
        std::string table(names.sh_size, '\0');
        if (!file.read(entries.data(), entries.size() * sizeof(ElfW(Sym)), symbols.sh_offset) ||
            !file.read(table.data(), table.size(), names.sh_offset))
            continue;
        if (!facts)
            facts.emplace().layout_digest = digest_with(1469598103934665603u, sections.data(),
                                                        sections.size() * sizeof(ElfW(Shdr)));
        facts->layout_digest = digest_with(facts->layout_digest, entries.data(), entries.size() * sizeof(ElfW(Sym)));
        facts->layout_digest = digest_with(facts->layout_digest, table.data(), table.size());
        for (const auto& entry : entries)
        {
            if (entry.st_name >= table.size())
                continue;
            const char* name = table.c_str() + entry.st_name;
            if (ELF64_ST_BIND(entry.st_info) == STB_GNU_UNIQUE && entry.st_shndx != SHN_UNDEF)
                facts->unique.emplace_back(name);
            else if (entry.st_shndx == SHN_UNDEF &&
                     (std::strcmp(name, "__cxa_thread_atexit") == 0 || std::strcmp(name, "__cxa_thread_atexit_impl") == 0))
                facts->registers_thread_exit = true;
        }
    }
    // Where the code's addresses are written (tables of functions): another build's functions laid
    // out otherwise in a file of the same size moves them, its symbols and sections alike.
    for (const auto& section : sections)
    {
        if (!facts || (section.sh_type != SHT_RELA && section.sh_type != SHT_REL && section.sh_type != SHT_RELR &&
                       section.sh_type != SHT_DYNAMIC) ||
            section.sh_size > relocation_limit)
            continue;
        std::vector<char> bytes(section.sh_size);
        if (file.read(bytes.data(), bytes.size(), section.sh_offset))
            facts->layout_digest = digest_with(facts->layout_digest, bytes.data(), bytes.size());
    }
    return facts;
}

std::string not_regular(const std::string& path, const char* kind)
{
    return fmt::format("{}: the path leads to {}, not to a regular file: only regular files are loaded", path, kind);
}

} // namespace

bool check_library_file(const std::string& path, std::string& why, std::optional<checked_file>* checked)
{
    const library_file file(path);
    // The loader would open anything else for reading and wait on a FIFO for ever.
    if (const char* kind = file.irregular_kind())
    {
        why = not_regular(path, kind);
        return false;
    }
    if (checked)
    {
        checked->reset();
        if (file.stamp())
            checked->emplace().stamp = *file.stamp();
        if (!file.is_open())
        {
            why = fmt::format("{}: cannot open shared object file: {}", path, strerrordesc_np(file.open_error()));
            return false;
        }
    }
    ElfW(Ehdr) header {};
    if (!read_native_header(file, header))
        return true;
    if (!for_this_processor(header))
    {
        why = fmt::format("{}: the library is built for another processor (ELF machine {}, expected {})", path,
                          header.e_machine, native_machine);
        return false;
    }
    std::vector<ElfW(Phdr)> segments;
    if (!check_segments(file, header, path, &segments, why))
        return false;
    if (checked && *checked)
    {
        checked_file& found = **checked;
        found.build_id = read_build_id(file, segments);
        const std::optional<dynamic_symbol_facts> symbols = read_dynamic_symbols(file, header);
        if (symbols)
        {
            found.unique_symbols = symbols->unique;
            found.layout_digest = symbols->layout_digest;
        }
        found.may_stay_loaded = !symbols || !symbols->unique.empty() || symbols->registers_thread_exit ||
                                marked_never_unloaded(file, segments);
    }
    return true;
}

bool check_needed_libraries(const std::string& path, std::string& why)
{
    // Breadth first, in the order in which the loader maps them.
    std::deque<closure_library> pending {{path, path + ": needs ", {}}};
    std::set<std::pair<dev_t, ino_t>> walked {library_file(path).id()};
    // The loader looks a name up once: a later library needing it gets the one mapped first.
    std::set<std::string> settled;
    for (; !pending.empty(); pending.pop_front())
    {
        const closure_library& library = pending.front();
        const library_file file(library.path);
        ElfW(Ehdr) header {};
        std::vector<ElfW(Phdr)> segments;
        std::string ignored;
        if (!read_native_header(file, header) || !check_segments(file, header, library.path, &segments, ignored))
            continue;
        const library_needs needs = read_needs(file, segments);
        std::error_code error;
        const std::string origin = std::filesystem::absolute(library.path, error).parent_path().string();
        // A RUNPATH serves the library's own needs alone. Without one, its RPATH comes first, then
        // those of the libraries that brought it in, nearest first; both lists pass on.
        std::vector<std::string> inherited = search_folders(needs.rpath.value_or(""), origin);
        inherited.insert(inherited.end(), library.inherited_folders.begin(), library.inherited_folders.end());
        const std::vector<std::string> folders = needs.runpath ? search_folders(*needs.runpath, origin) : inherited;
        for (const auto& name : needs.libraries)
        {
            // A name with a slash is a path of its own, not looked for in the search folders.
            if (name.empty() || name.find('/') != std::string::npos || !settled.insert(name).second ||
                already_loaded(name))
                continue;
            for (const auto& folder : folders)
            {
                const std::string candidate = folder + "/" + name;
                const library_file dependency(candidate);
                // The loader takes the first candidate it can open and fails on anything but a
                // regular file, or waits for ever on a FIFO.
                if (dependency.is_open() && dependency.irregular_kind())
                {
                    why = library.needed_by + not_regular(candidate, dependency.irregular_kind());
                    return false;
                }
                ElfW(Ehdr) dependency_header {};
                // The loader passes over what is not a library for this process and looks further.
                if (!read_native_header(dependency, dependency_header) || !for_this_processor(dependency_header))
                    continue;
                std::string dependency_why;
                if (!check_segments(dependency, dependency_header, candidate, nullptr, dependency_why))
                {
                    why = library.needed_by + dependency_why;
                    return false;
                }
                if (walked.insert(dependency.id()).second)
                    pending.push_back({candidate, library.needed_by + candidate + ": needs ", inherited});
                break;
            }
        }
    }
    return true;
}

std::optional<checked_file> check_library(const std::string& path, std::string& why)
{
    std::optional<checked_file> checked;
    if (!check_library_file(path, why, &checked) || !check_needed_libraries(path, why))
        return std::nullopt;
    if (!checked)
        why = fmt::format("{}: the file cannot be examined", path);
    return checked;
}

} // namespace ostrana::platform
