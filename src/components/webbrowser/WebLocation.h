#pragma once

#include <QByteArray>
#include <QString>

// A web location file (".webloc"): an XML property list with one dictionary
// whose key "URL" holds an address. The address goes in as text with the
// characters XML reserves escaped, so any address gives a valid list that
// property-list readers give back unchanged.
namespace WebLocation {

QByteArray xml(const QString &address);

} // namespace WebLocation
