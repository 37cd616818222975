#include "FilePath.h"

#include <QFile>

#include <system_error>

namespace filepath {

std::filesystem::path native(const QString &name)
{
    const QByteArray bytes = QFile::encodeName(name);
    return std::filesystem::path(std::string(bytes.constData(), std::size_t(bytes.size())));
}

bool sameFile(const QString &a, const QString &b)
{
    std::error_code error;
    return std::filesystem::equivalent(native(a), native(b), error) && !error;
}

} // namespace filepath
