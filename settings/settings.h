#pragma once

#include <QString>

// The settings file: INI text read and written through one object per
// operation. Section and key names match without regard to letter case.
// Every read goes to the file; every write reaches the file before it returns.
// Creating the object does not touch the file.
class IniFile
{
public:
    explicit IniFile(QString path);

    // True when the section holds the key, even with an empty value.
    bool ValueExists(const QString &section, const QString &key) const;
    // The value's text trimmed of blanks at both ends, or def when absent.
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // The value taken as an integer (decimal, or hexadecimal after "0x", "0X"
    // or "$"): non-zero is true. def when absent, empty or not an integer.
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    // The value taken as an integer as ReadBool takes it; def when absent,
    // empty, not an integer or outside the 32-bit range.
    int ReadInteger(const QString &section, const QString &key, int def) const;

    // Replaces an existing key's value in its place, appends a new key at the
    // end of its section and a new section at the end of the file, creating
    // the file on the first write. The file is replaced whole through a
    // temporary file, so a failed write leaves the old one intact. Raises
    // "Unable to write to <path>" when the file cannot be written.
    void WriteString(const QString &section, const QString &key, const QString &value);
    // Stores "1" or "0".
    void WriteBool(const QString &section, const QString &key, bool value);
    // Stores the number in decimal.
    void WriteInteger(const QString &section, const QString &key, int value);

    const QString &Path() const { return path_; }

private:
    QString path_;
};
