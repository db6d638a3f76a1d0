// Opening a document (a file, a folder or an address) with the desktop's own handler,
// as a user double-clicking it would. The handler (xdg-open) is started with an
// argument vector, never through a shell, so no text of the name can become a command.
#pragma once

namespace platform
{
// Starts the handler for `document` (an engine path or an address such as
// "http://..."), working in `directory` when one is given, without waiting for it.
// False when the handler could not be started.
bool OpenDocument(const char* document, const char* directory);
} // namespace platform
