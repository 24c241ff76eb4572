// Multipart parts fed from files through bounded readers. libcurl's own file parts take the size
// when they are set up but read the file to its end, whatever it holds by then.
#include "mime_form.h"

#include <pembrix/regular_file.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace pembrix::detail {

class mime_file_reader
{
public:
    // Non-blocking, so that a FIFO cannot hold the open until a writer comes; what is not a
    // regular file (a FIFO, a device, a folder) is then told from the open file's status.
    mime_file_reader(const std::filesystem::path& file, std::string shown_name)
        : descriptor(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)),
          shown(std::move(shown_name))
    {
        if (descriptor < 0)
        {
            refusal = "the file '" + shown + "' of a multipart part cannot be read: " + std::strerror(errno);
            return;
        }
        struct stat status = {};
        if (::fstat(descriptor, &status) != 0)
        {
            refusal = "the file '" + shown + "' of a multipart part cannot be read: " + std::strerror(errno);
            return;
        }
        if (const char* kind = irregular_file_kind(static_cast<unsigned>(status.st_mode)))
        {
            refusal = "the file '" + shown + "' of a multipart part is " + kind + ", not a regular file";
            return;
        }
        total = remaining = status.st_size;
        // libcurl never asks for a part it was told is empty, and asks no more once the size is
        // reached: a file holding more than its size says (/proc/cpuinfo, sized 0) is refused here.
        if (holds_more())
            refusal = "the file '" + shown + "' of a multipart part holds more than the " + std::to_string(total) +
                      " bytes its size announces";
    }
    ~mime_file_reader()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    mime_file_reader(const mime_file_reader&) = delete;
    mime_file_reader& operator=(const mime_file_reader&) = delete;

    // Why the file cannot be sent, or empty; its size is known only when this is empty.
    const std::string& refused() const { return refusal; }
    curl_off_t size() const { return total; }
    const std::string& fault() const { return problem; }

    static std::size_t read(char* buffer, std::size_t size, std::size_t count, void* reader)
    {
        auto& self = *static_cast<mime_file_reader*>(reader);
        try
        {
            const auto wanted =
                static_cast<std::size_t>(std::min(static_cast<curl_off_t>(size * count), self.remaining));
            std::size_t got = 0;
            while (got < wanted)
            {
                const ssize_t n = ::pread(self.descriptor, buffer + got, wanted - got, self.offset() + got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
            self.remaining -= static_cast<curl_off_t>(got);
            if (got < wanted)
                return self.fail("it ended after " + std::to_string(self.total - self.remaining) + " of its " +
                                 std::to_string(self.total) + " bytes");
            // libcurl asks no more once the size is reached: a longer file is caught here.
            if (self.remaining == 0 && self.holds_more())
                return self.fail("it grew beyond its " + std::to_string(self.total) + " bytes");
            return got;
        }
        catch (...)
        {
            return CURL_READFUNC_ABORT;
        }
    }

    // libcurl rewinds a part to send it again (a redirect that keeps the method, for instance).
    static int seek(void* reader, curl_off_t offset, int origin)
    {
        auto& self = *static_cast<mime_file_reader*>(reader);
        if (origin != SEEK_SET || offset < 0 || offset > self.total)
            return CURL_SEEKFUNC_CANTSEEK;
        self.remaining = self.total - offset;
        return CURL_SEEKFUNC_OK;
    }

private:
    off_t offset() const { return static_cast<off_t>(total - remaining); }

    bool holds_more() const
    {
        char next = 0;
        ssize_t n = 0;
        do
            n = ::pread(descriptor, &next, 1, static_cast<off_t>(total));
        while (n < 0 && errno == EINTR);
        return n > 0;
    }

    std::size_t fail(const std::string& what)
    {
        problem = "the file '" + shown + "' of a multipart part changed size during the upload: " + what;
        return CURL_READFUNC_ABORT;
    }

    int descriptor;
    std::string shown;
    std::string refusal;
    curl_off_t total = -1;
    curl_off_t remaining = 0;
    std::string problem;
};

namespace {

// The types libcurl gives its own file parts by extension; any other file is plain bytes.
const char* default_content_type(std::string_view file_name)
{
    struct by_extension
    {
        std::string_view extension;
        const char* type;
    };
    static constexpr by_extension known[] = {
        {".gif", "image/gif"},      {".jpg", "image/jpeg"},     {".jpeg", "image/jpeg"},
        {".png", "image/png"},      {".svg", "image/svg+xml"},  {".txt", "text/plain"},
        {".htm", "text/html"},      {".html", "text/html"},     {".pdf", "application/pdf"},
        {".xml", "application/xml"},
    };
    for (const by_extension& entry : known)
    {
        if (file_name.size() >= entry.extension.size() &&
            std::equal(entry.extension.begin(), entry.extension.end(), file_name.end() - entry.extension.size(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
            return entry.type;
    }
    return "application/octet-stream";
}

} // namespace

mime_form::mime_form() = default;
mime_form::~mime_form() = default;

CURLcode mime_form::build(CURL* easy, const std::vector<mime_part>& parts, char* error_buffer)
{
    form.reset(curl_mime_init(easy));
    if (!form)
        return CURLE_OUT_OF_MEMORY;
    for (const mime_part& entry : parts)
    {
        readers.push_back(std::make_unique<mime_file_reader>(entry.file, entry.file_text));
        mime_file_reader& reader = *readers.back();
        if (!reader.refused().empty())
        {
            std::snprintf(error_buffer, CURL_ERROR_SIZE, "%s", reader.refused().c_str());
            return CURLE_READ_ERROR;
        }
        curl_mimepart* part = curl_mime_addpart(form.get());
        if (part == nullptr)
            return CURLE_OUT_OF_MEMORY;
        const char* type = entry.content_type.empty() ? default_content_type(entry.file_name) : entry.content_type.c_str();
        for (const CURLcode code :
             {curl_mime_data_cb(part, reader.size(), mime_file_reader::read, mime_file_reader::seek, nullptr, &reader),
              curl_mime_filename(part, entry.file_name.c_str()), curl_mime_type(part, type),
              curl_mime_name(part, entry.name.c_str())})
        {
            if (code != CURLE_OK)
                return code;
        }
    }
    return CURLE_OK;
}

const std::string* mime_form::size_fault() const
{
    for (const auto& reader : readers)
        if (!reader->fault().empty())
            return &reader->fault();
    return nullptr;
}

} // namespace pembrix::detail
