#pragma once
// A record of what the shell did, for the end-to-end tests: when the
// environment variable TAVROLUNE_COMMAND_LOG names a file, every dispatched
// command and every hand-over appends one tab-separated line to it:
//   command<TAB>id<TAB>lParam
//   pending<TAB>id       (after a command line: its operation is not written yet)
//   copydata<TAB>marker<TAB>path
//   starttrack<TAB>index<TAB>entry<TAB>entry...
//   status<TAB>text<TAB>whole|cut (three times: time, volume, state; on each change)
#include <cstdint>
#include <string>

namespace tav {

bool TestLogEnabled();
void TestLogLine(const std::string& line);

void TestLogCommand(int id, intptr_t lParam);

}  // namespace tav
