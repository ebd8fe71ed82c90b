/*
 * Builds and reads one group's records. Every record text is appended to RecordBytes as
 * Windows-1252 bytes and addressed by a span; trigger texts are decoded from TriggerBytes as
 * UTF-8.
 */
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

QString GFile::TriggerText(TextSpan span) const
{
    return QString::fromUtf8(TriggerBytesOf(span));
}

TextSpan GFile::AddText(QStringView text)
{
    const QByteArray bytes = EncodeAnsi(text);
    const qsizetype start = RecordBytes.size();
    // Spans hold 32-bit offsets, so a block growing past 4 GB fails as an allocation instead of
    // wrapping.
    if (start + bytes.size() > qsizetype(0xFFFFFFFFu))
        qBadAlloc();
    RecordBytes += bytes;
    return {quint32(start), quint32(bytes.size())};
}

void GFile::AddFunction(bool native, QStringView name, QStringView declaration, QStringView body)
{
    // Name, declaration and body end up back to back in RecordBytes, in that order.
    const TextSpan nameSpan = AddText(name);
    const TextSpan declarationSpan = AddText(declaration);
    GFunction function;
    function.Native = native;
    function.Name = nameSpan;
    function.Declaration = declarationSpan;
    function.Body = AddText(body);
    Functions.push_back(function);
}

void GFile::AddConstant(QStringView name, QStringView declaration)
{
    GConstant constant;
    constant.Name = AddText(name);
    constant.Declaration = AddText(declaration);
    Constants.push_back(constant);
}
