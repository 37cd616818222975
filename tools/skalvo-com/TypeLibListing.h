#pragma once
// The type library a component library carries in its plugin metadata, as
// text for a person: the library, its classes, its interfaces with their
// members grouped by designer category, and its enumerations.

#include <QJsonObject>
#include <QString>

// metaData is QPluginLoader::metaData(); returns the empty text when the
// library carries no type library.
QString listTypeLibrary(const QJsonObject &metaData);
