#pragma once
// A preference: its stored name and its one default, with the type its value has in the program.
// Each key is one constant, declared beside the feature that owns it; nothing else names the key's
// text or repeats its default.
//
//   bool, qint64, double     kept as themselves (an INI file holds their text; reads parse it strictly)
//   std::string_view         text (the default in UTF-8); the value reads as a QString
//   an enumeration E         its case's raw text (base/EnumText.h); a text that is none of them reads
//                            as the default
//   QDateTime                a date; invalid by default
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <string_view>
#include <type_traits>

namespace tarnwick {

template <class T> struct PrefKey {
    QStringView name;
    T fallback;

    // The name as the store takes it, made without copying the text: keys are read on every engine
    // step and every frame, which must not allocate.
    QString key() const { return QString::fromRawData(name.constData(), name.size()); }
};

// The type of a key's value in the program.
template <class T> struct PrefValueOf {
    using type = T;
};
template <> struct PrefValueOf<std::string_view> {
    using type = QString;
};
template <class T> using PrefValue = typename PrefValueOf<T>::type;

} // namespace tarnwick
