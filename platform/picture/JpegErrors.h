#pragma once
// The one libjpeg error manager of the measurement, the decoder and the
// writer. libjpeg reports an error by calling error_exit, which must not
// return: it leaves through longjmp to the setjmp of the caller's escape.
// Whoever calls setjmp must run the work in a function that touches only
// members, as the longjmp skips the destructors of its locals.

#include <QString>

#include <csetjmp>
#include <cstdio> // before jpeglib.h, which uses FILE

#include <jpeglib.h>

namespace picture {

struct JpegErrors {
    // pub is the first member: libjpeg hands back &pub, which is then this.
    jpeg_error_mgr pub{};
    std::jmp_buf escape{};
    char reason[JMSG_LENGTH_MAX] = {};

    // The manager whose pub libjpeg was given through attach().
    static JpegErrors *of(j_common_ptr info) { return reinterpret_cast<JpegErrors *>(info->err); }

    // Keeps libjpeg's message text in reason and leaves to escape.
    [[noreturn]] static void leave(j_common_ptr info)
    {
        JpegErrors *errors = of(info);
        (*info->err->format_message)(info, errors->reason);
        std::longjmp(errors->escape, 1);
    }

    static void ignoreMessage(j_common_ptr, int) {}

    // Makes this the error manager of a compress or decompress object:
    // errors leave through leave(), messages go to onMessage.
    template <typename Info>
    void attach(Info &info, void (*onMessage)(j_common_ptr, int) = ignoreMessage)
    {
        info.err = jpeg_std_error(&pub);
        pub.error_exit = leave;
        pub.emit_message = onMessage;
    }

    QString reasonText() const { return QString::fromLocal8Bit(reason).trimmed(); }
};

} // namespace picture
