// Import: choose the handler, run its metadata and data readers into the destination with a
// fresh context per call, report the handler's messages and undo what a failed import created.
#include "format_choice.h"
#include "handler_session.h"
#include "import_rollback.h"

#include <ostrana/call_context.h>
#include <ostrana/data_errc.h>
#include <ostrana/data_importer.h>
#include <ostrana/engine_call.h>

#include <pembrix/logger_registry.h>

namespace ostrana {
namespace {

enum class import_stage
{
    metadata,
    data,
    both,
};

bool run_stage(const data_format_api& handler, data_format_handler_context& context, import_stage stage)
{
    switch (stage)
    {
    case import_stage::metadata: return handler.read_metadata(&context, &engine_call);
    case import_stage::data: return handler.read_data(&context, &engine_call);
    case import_stage::both:
        return handler.read_metadata(&context, &engine_call) && handler.read_data(&context, &engine_call);
    }
    return false;
}

pembrix::status import_into(details::format_choice& choice, data_group& destination, import_stage stage)
{
    if (!destination)
        return make_status(data_errc::invalid_destination, {});
    if (auto detected = choice.detect(details::transfer_direction::import); !detected)
        return detected;

    const data_format_api& handler = *choice.handler();
    const std::string identifier = details::handler_text(handler.identifier());
    auto stream = pembrix::make_default_logger(
        fmt::format("{}@{}", identifier, details::handler_text(handler.version())));
    stream->info("Launching import...");

    data_format_handler_context context(choice.device, destination, stream);
    bool succeeded = false;
    {
        // Also undoes what the handler created when an exception leaves it.
        details::import_rollback rollback(context, destination);
        succeeded = run_stage(handler, context, stage);
        if (succeeded)
            rollback.dismiss();
        stream->info("Import finished");
        details::log_handler_messages(*stream, "Failure(s) when importing from data format '{}':", identifier,
                                      context.messages);
    }
    if (succeeded)
        return {};
    // A name the destination already holds (an earlier import of the same file) says nothing of
    // the content.
    return make_status(context.name_taken ? data_errc::invalid_destination : data_errc::metadata_extraction_failed,
                       std::move(context.messages));
}

} // namespace

data_importer::data_importer(pembrix::io_device* device, const std::string& format)
    : pimpl_(std::make_unique<details::format_choice>())
{
    pimpl_->device = device;
    pimpl_->format = format;
}

data_importer::~data_importer() = default;

void data_importer::set_device(pembrix::io_device* device)
{
    pimpl_->device = device;
}

void data_importer::set_format(const std::string& format)
{
    pimpl_->set_format(format);
}

const std::string& data_importer::format() const
{
    return pimpl_->format;
}

std::vector<std::string> data_importer::available_formats()
{
    return details::available_formats(details::transfer_direction::import);
}

pembrix::status data_importer::detect_format()
{
    return pimpl_->detect(details::transfer_direction::import);
}

pembrix::status data_importer::read(data_group destination)
{
    details::history_mute mute;
    return import_into(*pimpl_, destination, import_stage::both);
}

pembrix::status data_importer::read_metadata(data_group destination)
{
    return import_into(*pimpl_, destination, import_stage::metadata);
}

pembrix::status data_importer::read_data(data_group destination)
{
    return import_into(*pimpl_, destination, import_stage::data);
}

} // namespace ostrana
