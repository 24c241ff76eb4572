// Multipart parts fed from files through bounded readers. libcurl's own file parts take the size
// when they are set up but read the file to its end, whatever it holds by then.
#include "mime_form.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace pembrix::detail {

class mime_file_reader
{
public:
    mime_file_reader(const std::filesystem::path& file, std::string shown_name)
        : stream(file, std::ios::binary),
          shown(std::move(shown_name))
    {
        if (stream && stream.seekg(0, std::ios::end))
        {
            const std::streamoff end = stream.tellg();
            if (end >= 0 && stream.seekg(0))
                total = remaining = end;
        }
    }

    // Negative when the file could not be opened or sized.
    curl_off_t size() const { return total; }
    const std::string& fault() const { return problem; }

    static std::size_t read(char* buffer, std::size_t size, std::size_t count, void* reader)
    {
        auto& self = *static_cast<mime_file_reader*>(reader);
        try
        {
            const auto wanted =
                static_cast<std::size_t>(std::min(static_cast<curl_off_t>(size * count), self.remaining));
            self.stream.read(buffer, static_cast<std::streamsize>(wanted));
            const auto got = static_cast<std::size_t>(self.stream.gcount());
            self.remaining -= static_cast<curl_off_t>(got);
            if (got < wanted)
                return self.fail("it ended after " + std::to_string(self.total - self.remaining) + " of its " +
                                 std::to_string(self.total) + " bytes");
            // libcurl asks no more once the size is reached: a longer file is caught here.
            if (self.remaining == 0 && self.stream.peek() != std::ifstream::traits_type::eof())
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
        self.stream.clear();
        if (!self.stream.seekg(static_cast<std::streamoff>(offset)))
            return CURL_SEEKFUNC_FAIL;
        self.remaining = self.total - offset;
        return CURL_SEEKFUNC_OK;
    }

private:
    std::size_t fail(const std::string& what)
    {
        problem = "the file '" + shown + "' of a multipart part changed size during the upload: " + what;
        return CURL_READFUNC_ABORT;
    }

    std::ifstream stream;
    std::string shown;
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
        if (reader.size() < 0)
        {
            std::snprintf(error_buffer, CURL_ERROR_SIZE, "the file '%s' of a multipart part cannot be read",
                          entry.file_text.c_str());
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
