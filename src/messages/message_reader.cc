#include "messages/message_view.h"

namespace tarq {

namespace {
AttachmentDownloadHook g_download_hook = nullptr;
}

void register_attachment_download_hook(AttachmentDownloadHook hook) { g_download_hook = hook; }

int read_messages(Context&, int, int, bool) { return kReaderPastEnd; }

}  // namespace tarq
