// Replacing a file by another in one step, for saves that must never leave a half
// written file behind: the new content is written beside the old file and renamed
// over it.
#pragma once

namespace platform
{
// Renames `from` over `to` (both engine paths); false when the rename fails.
bool ReplaceFile(const char* from, const char* to);
} // namespace platform
