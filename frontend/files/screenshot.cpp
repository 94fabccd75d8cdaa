/*
 * Turns the current frame into packed RGB rows and writes them as a PNG, either to a given path or
 * under a generated name in the screenshots folder. screenshot_save builds the name, hands the
 * work to picture_save_png and turns its result and errno into a notice.
 */
#include "frontend/files/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>

#include "frontend/base/frontend_state.h"
#include "frontend/host/data_folder.h"
#include "frontend/files/picture_rows.h"
#include "frontend/files/png_writer.h"
#include "frontend/ui/menu_system.h"

int picture_save_png(const char* path, int quarter_turns)
{
    const int width = fe.adapter->width, height = fe.adapter->height;
    uint8_t* rows = static_cast<uint8_t*>(std::malloc(size_t(width) * size_t(height) * 3));
    if (!rows)
        return -1;
    picture_to_rgb_rows(fe.frame_xrgb, width, height, quarter_turns, rows);
    // An odd number of quarter turns swaps the sides: 320 by 224 is written as 224 by 320. The
    // buffer size is the same either way.
    const bool written =
        (quarter_turns & 1) ? write_png(path, rows, height, width) : write_png(path, rows, width, height);
    std::free(rows);
    return written ? 1 : 0;
}

void screenshot_save()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[64] = "";
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "shot-%Y%m%d-%H%M%S", &local);
    char name[128];
    // The frame count tells apart shots taken within one second: frame 12345 gives 345.
    std::snprintf(name, sizeof name, "%s-%s-%03u.png", fe.adapter->id, stamp, unsigned(fe.frames_played % 1000));
    if (!fe.screenshots_dir[0]) {
        ui_toast("Screenshot failed: %s", NO_DATA_FOLDER);
        return;
    }
    char path[PATH_CAPACITY];
    // A path cut short would name another file: that counts as a failure.
    errno = ENAMETOOLONG;
    // When the join fails nothing is written and the result is 0, with errno still at the value
    // set above.
    const int result =
        path_join(path, sizeof path, fe.screenshots_dir, name) ? picture_save_png(path, fe.settings.rotation & 3) : 0;
    // Taken before the notice, whose own calls could change errno.
    const int cause = errno ? errno : EIO;
    if (result == 1)
        ui_toast("Screenshot saved: %s", name);
    else if (result == 0)
        ui_toast("Screenshot failed: %s: %s", message_path(path), std::strerror(cause));
}
