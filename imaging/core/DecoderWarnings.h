#pragma once
// Qt's JPEG reader passes the decoder's complaints on as log messages and
// still reports the read as a success: a photo cut off in the middle comes
// back with its missing part painted grey. While a DecoderWarningTrap lives,
// the decoder's messages on its thread are caught instead of logged; the
// component reports them in its result. Traps on several threads at once are
// safe; the JPEG decoder counts its warnings itself and needs no trap.

#include <QString>

namespace imaging {

class DecoderWarningTrap {
public:
    DecoderWarningTrap();
    ~DecoderWarningTrap();
    DecoderWarningTrap(const DecoderWarningTrap &) = delete;
    DecoderWarningTrap &operator=(const DecoderWarningTrap &) = delete;

    // The first complaint that means the picture's data is cut off or broken.
    bool damaged() const { return !m_damage.isEmpty(); }
    QString damage() const { return m_damage; }
    // The first message of any kind, e.g. why a read failed; empty when none.
    QString firstMessage() const { return m_first; }

    void record(const QString &message);

    // Whether a decoder message says that pixels are missing or wrong (as
    // opposed to harmless oddities such as stray bytes between segments).
    static bool meansDamage(const QString &message);

private:
    DecoderWarningTrap *m_outer; // the trap this one hides on the same thread, if any
    QString m_damage;
    QString m_first;
};

} // namespace imaging
