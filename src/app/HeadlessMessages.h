#pragma once

// A headless host runs on Qt's offscreen platform, which warns about every window operation it
// does not support ("This plugin does not support ..."). Those lines would drown the activity log
// on standard error and in the journal, and say nothing an operator can act on: they are dropped.
// Every other Qt message passes through unchanged.
namespace HeadlessMessages {

void Install();

} // namespace HeadlessMessages
