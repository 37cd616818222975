/*
 * Turns the JSON type-library description found in plugin metadata into an indented text listing.
 * listTypeLibrary writes the library header, its imports and the file version. It then walks Types
 * in order: coclasses get their default interface and events, enums get their name/value pairs,
 * and every other kind goes to listInterface. listInterface buckets members by Category into
 * sorted maps and prints each member through memberLine, which joins the member's columns with two
 * spaces. Absent keys read as empty strings or arrays, so a missing field prints blank rather than
 * failing.
 */
#include "TypeLibListing.h"

#include <QJsonArray>
#include <QMap>
#include <QStringList>
#include <QTextStream>

namespace {

// A missing or non-array value yields an empty list, and any non-string item becomes an empty
// string.
QStringList strings(const QJsonValue &value)
{
    QStringList result;
    for (const QJsonValue &item : value.toArray())
        result.append(item.toString());
    return result;
}

QString flagsText(const QJsonObject &object)
{
    const QStringList flags = strings(object.value(QLatin1String("Flags")));
    // Example: Flags ["hidden", "restricted"] gives " [hidden, restricted]", while no flags gives
    // an empty string, so the header line has no trailing brackets.
    return flags.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(flags.join(QStringLiteral(", ")));
}

// "Source: BSTR by reference, Width: long"
QString parameterList(const QJsonArray &parameters)
{
    QStringList texts;
    for (const QJsonValue &value : parameters) {
        const QJsonObject parameter = value.toObject();
        // " by reference" is appended only when ByRef is true; a missing ByRef reads as false.
        QString text = parameter.value(QLatin1String("Name")).toString() + QStringLiteral(": ")
            + parameter.value(QLatin1String("Type")).toString();
        if (parameter.value(QLatin1String("ByRef")).toBool())
            text += QStringLiteral(" by reference");
        texts.append(text);
    }
    return texts.join(QStringLiteral(", "));
}

QString memberLine(const QJsonObject &member)
{
    const QString kind = member.value(QLatin1String("Kind")).toString();
    const QString type = member.value(QLatin1String("Type")).toString();
    // The third column is the Access value for properties and the Kind string itself for every
    // other kind.
    QStringList fields{member.value(QLatin1String("Name")).toString(),
                       member.value(QLatin1String("DispId")).toString(),
                       kind == QLatin1String("property") ? member.value(QLatin1String("Access")).toString() : kind};
    // Type is left out when empty or void, so a member without a return type adds no column.
    if (!type.isEmpty() && type != QLatin1String("void"))
        fields.append(type);
    const QJsonArray parameters = member.value(QLatin1String("Parameters")).toArray();
    // Parameters appear in parentheses only when there are any, for example "(Source: BSTR by
    // reference, Width: long)".
    if (!parameters.isEmpty())
        fields.append(QLatin1Char('(') + parameterList(parameters) + QLatin1Char(')'));
    const QStringList flags = strings(member.value(QLatin1String("Flags")));
    // Only these three flags become readable notes; any other member flag is dropped from the
    // line.
    if (flags.contains(QLatin1String("hidden")))
        fields.append(QStringLiteral("(hidden)"));
    if (flags.contains(QLatin1String("aboutbox")))
        fields.append(QStringLiteral("(about box)"));
    if (flags.contains(QLatin1String("uidefault")))
        fields.append(QStringLiteral("(default member)"));
    const QString help = member.value(QLatin1String("HelpString")).toString();
    if (!help.isEmpty())
        fields.append(QLatin1Char('"') + help + QLatin1Char('"'));
    // The four-space indent sits deeper than the two-space category headings that listInterface
    // prints.
    return QStringLiteral("    ") + fields.join(QStringLiteral("  "));
}

void listInterface(QTextStream &out, const QJsonObject &type)
{
    // Members by designer category, as a designer's property list groups
    // them, names sorted within a category; members without one come last.
    QMap<QString, QMap<QString, QJsonObject>> categories;
    QMap<QString, QJsonObject> uncategorised;
    for (const QJsonValue &value : type.value(QLatin1String("Members")).toArray()) {
        const QJsonObject member = value.toObject();
        const QString name = member.value(QLatin1String("Name")).toString();
        const QString category = member.value(QLatin1String("Category")).toString();
        // Keys are lower-cased names, so ordering ignores case; two members whose names differ
        // only in case share a key, and the later one replaces the earlier.
        if (category.isEmpty())
            uncategorised.insert(name.toLower(), member);
        else
            categories[category].insert(name.toLower(), member);
    }
    // QMap iterates in key order, so categories print alphabetically by their exact,
    // case-sensitive name.
    for (auto category = categories.cbegin(); category != categories.cend(); ++category) {
        out << "  " << category.key() << ":\n";
        for (const QJsonObject &member : category.value())
            out << memberLine(member) << '\n';
    }
    if (!uncategorised.isEmpty()) {
        // The "Other members" heading appears only after some category heading; an interface with
        // no categories lists its members without any heading.
        if (!categories.isEmpty())
            out << "  Other members:\n";
        for (const QJsonObject &member : uncategorised)
            out << memberLine(member) << '\n';
    }
}

} // namespace

QString listTypeLibrary(const QJsonObject &metaData)
{
    const QJsonObject library = metaData.value(QLatin1String("MetaData")).toObject()
                                    .value(QLatin1String("TypeLibrary")).toObject();
    // A missing MetaData or TypeLibrary object reads as empty, and the resulting empty string is
    // what callers treat as "no type library".
    if (library.isEmpty())
        return {};
    QString text;
    QTextStream out(&text);
    out << "Type library " << library.value(QLatin1String("Name")).toString() << ' '
        << library.value(QLatin1String("Guid")).toString() << ", version "
        << library.value(QLatin1String("Version")).toString() << ", locale "
        << library.value(QLatin1String("Locale")).toString() << flagsText(library) << '\n';
    const QString help = library.value(QLatin1String("HelpString")).toString();
    if (!help.isEmpty())
        out << "  \"" << help << "\"\n";
    for (const QJsonValue &value : library.value(QLatin1String("Imports")).toArray()) {
        const QJsonObject import = value.toObject();
        out << "  imports " << import.value(QLatin1String("Name")).toString() << ' '
            << import.value(QLatin1String("Guid")).toString() << ", version "
            << import.value(QLatin1String("Version")).toString() << '\n';
    }
    // The file version comes from MetaData.Version, beside TypeLibrary rather than inside it, and
    // is printed only when present.
    const QJsonObject version = metaData.value(QLatin1String("MetaData")).toObject()
                                    .value(QLatin1String("Version")).toObject();
    if (!version.isEmpty())
        out << "  file version " << version.value(QLatin1String("FileVersion")).toString() << ", "
            << version.value(QLatin1String("FileDescription")).toString() << '\n';

    for (const QJsonValue &value : library.value(QLatin1String("Types")).toArray()) {
        const QJsonObject type = value.toObject();
        const QString kind = type.value(QLatin1String("Kind")).toString();
        // Each type starts with a blank line, then a header of kind, name, GUID and flags.
        out << '\n' << kind << ' ' << type.value(QLatin1String("Name")).toString() << ' '
            << type.value(QLatin1String("Guid")).toString() << flagsText(type) << '\n';
        if (kind == QLatin1String("coclass")) {
            out << "  default interface " << type.value(QLatin1String("DefaultInterface")).toString();
            // DefaultEvents is optional, so its presence is tested with contains rather than by
            // checking for an empty string.
            if (type.contains(QLatin1String("DefaultEvents")))
                out << ", default events " << type.value(QLatin1String("DefaultEvents")).toString();
            out << '\n';
        } else if (kind == QLatin1String("enum")) {
            for (const QJsonValue &item : type.value(QLatin1String("Values")).toArray()) {
                const QJsonObject constant = item.toObject();
                out << "    " << constant.value(QLatin1String("Name")).toString() << " = "
                    << constant.value(QLatin1String("Value")).toInteger() << '\n';
            }
        } else {
            // Any kind other than coclass or enum is listed as an interface with its members.
            listInterface(out, type);
        }
    }
    // Flushing moves the stream's buffered output into text before it is returned.
    out.flush();
    return text;
}
