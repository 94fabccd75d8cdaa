/*
 * Holds the shared record and ends a failed run by setting flags in it.
 */
#include "frontend/base/frontend_state.h"

#include <cstdarg>
#include <cstdio>

#include "platform/log.h"

frontend_state fe;

void fe_fail_run(const char* format, ...)
{
    char reason[LOG_MESSAGE_MAX + 1];
    message_target line{reason, sizeof reason};
    va_list args;
    va_start(args, format);
    message_vformat(&line, 1, format, args);
    va_end(args);
    // Through %s, so percent signs in the finished text are not read as formats.
    log_printf("%s", reason);
    fe.exit_code = 1;
    fe.quit = 1;
}
