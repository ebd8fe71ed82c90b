#include "groupdata/records.h"

GFile::GFile(QString name)
    : Name(std::move(name))
{
}

QString GFile::Text(TextSpan span) const
{
    QString text;
    if (span.Length > 0)
        AppendDecodedAnsi(text, Bytes(span));
    return text;
}

TextSpan GFile::AddText(QStringView text)
{
    const QByteArray bytes = EncodeAnsi(text);
    const qsizetype start = RecordBytes.size();
    if (start + bytes.size() > qsizetype(0xFFFFFFFFu))
        qBadAlloc();
    RecordBytes += bytes;
    return {quint32(start), quint32(bytes.size())};
}

void GFile::AddFunction(bool native, QStringView name, QStringView declaration, QStringView body)
{
    const TextSpan nameSpan = AddText(name);
    const TextSpan declarationSpan = AddText(declaration);
    Functions.push_back({native, nameSpan, declarationSpan, AddText(body)});
}

void GFile::AddConstant(QStringView name, QStringView declaration)
{
    const TextSpan nameSpan = AddText(name);
    Constants.push_back({nameSpan, AddText(declaration)});
}
