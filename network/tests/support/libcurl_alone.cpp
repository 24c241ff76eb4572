// libcurl alone, with the options the library's verbs set and CURLOPT_FOLLOWLOCATION.
#include "support/libcurl_alone.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace network_testing {

namespace {

// Performs one request with a fresh libcurl handle that follows redirects itself, giving the tests
// a reference result. The request is turned into options, the callbacks here collect the response
// body and feed uploads, and the outcome keeps libcurl's code, error text, status and redirect
// count. Two further functions turn that outcome into the status and body the library would
// report.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    // A count other than the one offered would make libcurl abort the transfer with a write error.
    return size * count;
}

// The full view is kept beside the unread rest so that the body can be rewound.
struct upload
{
    std::string_view whole;
    std::string_view left;
};

// Returning 0 tells libcurl the upload is over. With 10 bytes left and room for 4, the calls
// return 4, 4, 2 and then 0.
std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* source)
{
    std::string_view& left = static_cast<upload*>(source)->left;
    const std::size_t length = std::min(left.size(), size * count);
    std::memcpy(buffer, left.data(), length);
    left.remove_prefix(length);
    return length;
}

// Needed when libcurl must send the body again, for instance after a 307 redirect. The offset is
// taken from the start of the body, so the origin argument is ignored; an offset past the end
// would make substr throw.
int seek_upload(void* source, curl_off_t offset, int)
{
    auto& body = *static_cast<upload*>(source);
    body.left = body.whole.substr(static_cast<std::size_t>(offset));
    return CURL_SEEKFUNC_OK;
}

} // namespace

libcurl_outcome perform_with_libcurl_alone(const libcurl_request& request)
{
    libcurl_outcome outcome;
    std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_mime, void (*)(curl_mime*)> form(nullptr, curl_mime_free);
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    // The list is released before appending, because curl_slist_append returns the head of the
    // same list and reset would otherwise free what it had just been given.
    for (const std::string& line : request.headers)
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    // Zeroed, so the outcome's error text is empty when libcurl writes none.
    char error[CURL_ERROR_SIZE] = {};
    upload body{request.body, request.body};

    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &outcome.body);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, request.maximum_redirects);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, request.timeout);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (!request.proxy.empty())
    {
        curl_easy_setopt(handle, CURLOPT_PROXY, request.proxy.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, 1L);
    }
    if (!request.certificate_authority_bundle.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, request.certificate_authority_bundle.c_str());

    const std::string& method = request.method;
    if (method == "HEAD" || method == "OPTIONS")
    {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
        // CURLOPT_CUSTOMREQUEST changes only the method's name; without this option libcurl would
        // wait for the body that a HEAD reply announces but never sends.
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    }
    else if (method == "DELETE" || method == "PATCH")
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    // A separate chain from the one above, since PATCH needs both: its name from there and the
    // upload options from here.
    if (method == "POST" && !request.parts.empty())
    {
        form.reset(curl_mime_init(handle));
        for (const std::filesystem::path& file : request.parts)
        {
            curl_mimepart* part = curl_mime_addpart(form.get());
            curl_mime_filedata(part, file.c_str());
            // A file "walk.csv" is sent as the part "walk".
            curl_mime_name(part, file.stem().c_str());
        }
        curl_easy_setopt(handle, CURLOPT_MIMEPOST, form.get());
    }
    else if (method == "POST")
    {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.c_str());
        // libcurl doesn't copy the POST fields and would measure them with strlen, so the explicit
        // size keeps a body with zero bytes whole.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    else if (method == "PUT" || method == "PATCH")
    {
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, read_upload);
        curl_easy_setopt(handle, CURLOPT_READDATA, &body);
        curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, seek_upload);
        curl_easy_setopt(handle, CURLOPT_SEEKDATA, &body);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    outcome.code = curl_easy_perform(handle);
    outcome.error = error;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &outcome.status);
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &outcome.redirects);
    return outcome;
}

std::int64_t reported_status(const libcurl_outcome& outcome)
{
    if (outcome.code == CURLE_OK)
        return outcome.status;
    if (outcome.code == CURLE_OPERATION_TIMEDOUT || outcome.code == CURLE_SSL_CERTPROBLEM)
        return outcome.code;
    // Negative, so that a failure can't be taken for an HTTP status: a refused connection, code 7,
    // becomes -7.
    return -static_cast<std::int64_t>(outcome.code);
}

std::string reported_body(const libcurl_outcome& outcome)
{
    if (outcome.code == CURLE_OK)
        return outcome.body;
    if (outcome.code == CURLE_OPERATION_TIMEDOUT)
        return "Operation Timeout.";
    std::string text = curl_easy_strerror(outcome.code);
    // A client certificate problem is reported without the details, even when libcurl supplied
    // some.
    if (outcome.code != CURLE_SSL_CERTPROBLEM && !outcome.error.empty())
        text += "\ndetails: " + outcome.error;
    return text;
}

} // namespace network_testing
