// The multipart body of a post: one part per file, each read through a handle opened when the
// post starts and bounded by the size the file had then. A file that holds more than that size
// already is refused; one that ends sooner or goes on longer fails the transfer, instead of a
// body that disagrees with the length already announced.
#pragma once

#include <curl/curl.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pembrix::detail {

struct mime_part
{
    std::filesystem::path file;
    std::string file_text; // the path in UTF-8, for messages
    std::string file_name; // as sent in the part's header
    std::string content_type;
    std::string name;
};

class mime_file_reader;

class mime_form
{
public:
    mime_form();
    ~mime_form();
    mime_form(const mime_form&) = delete;
    mime_form& operator=(const mime_form&) = delete;

    // Opens and sizes every file and builds the MIME handle; on failure the code, with the
    // reason in the error buffer (CURL_ERROR_SIZE bytes).
    CURLcode build(CURL* easy, const std::vector<mime_part>& parts, char* error_buffer);
    curl_mime* handle() const { return form.get(); }
    // After the transfer: the first file that did not keep its size, or null.
    const std::string* size_fault() const;

private:
    struct mime_free
    {
        void operator()(curl_mime* handle) const { curl_mime_free(handle); }
    };

    std::vector<std::unique_ptr<mime_file_reader>> readers; // first: they outlive the handle
    std::unique_ptr<curl_mime, mime_free> form;
};

} // namespace pembrix::detail
