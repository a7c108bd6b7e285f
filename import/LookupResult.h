// Typed reader of the archive's result document:
//   <PatientList><Patient PatientNummer="..." PatientNachname="..." .../>...</PatientList>
// over the system XML parser (MSXML 6). The calling thread must have COM initialised.
#pragma once

#include <msxml2.h>

#include <cstdint>
#include <string>

#include "platform/Errors.h"
#include "platform/Msxml.h"
#include "platform/Paths.h"
#include "platform/ScopedWin.h"

namespace kelvo {

// What the lookup parses at all. The archive's answer is a few hundred bytes, two
// levels deep; anything near these limits is not an answer to a patient query.
inline constexpr uint64_t kMaxResultDocumentBytes = 16 * 1024 * 1024;
inline constexpr long kMaxElementDepth = 64;

// A result document that is not parsed: larger than kMaxResultDocumentBytes,
// carrying a document type declaration (whose entities can make the parser fetch
// files and shares or multiply text without end), or nested deeper than
// kMaxElementDepth.
class RefusedDocument : public AppError {
public:
    using AppError::AppError;
};

// What a document holds that keeps it from the parser, found in its bytes: a
// document type declaration, or elements nested deeper than kMaxElementDepth.
// The bytes are taken in units of 1, 2 or 4 bytes as the parser would take them.
enum class Screening { Clean, DocumentType, TooDeep };
Screening ScreenResultDocument(const std::string& bytes);

// Reads a file's bytes up to a cap, as ReadWholeFile does.
using ByteReader = bool (*)(const std::wstring& path, std::string& bytes, uint64_t maxBytes);

// One <Patient> element; its data are attributes.
class ResultPatient {
public:
    explicit ResultPatient(ComPtr<IXMLDOMElement> element) : element_(std::move(element)) {}

    // Throws AppError when the attribute is not a decimal integer.
    int patientNumber() const;
    std::wstring salutation() const { return get(L"PatientAnrede"); }
    std::wstring title() const { return get(L"PatientTitel"); }
    std::wstring lastName() const { return get(L"PatientNachname"); }
    std::wstring firstName() const { return get(L"PatientVorname"); }
    std::wstring namePrefix() const { return get(L"PatientVorsatzName"); }
    std::wstring nameSuffix() const { return get(L"PatientZusatzName"); }
    std::wstring birthDate() const { return get(L"PatientGeburtsdatum"); }
    std::wstring regularPhysician() const { return get(L"PatientStammBehandler"); }

private:
    std::wstring get(const wchar_t* name) const;

    ComPtr<IXMLDOMElement> element_;
};

// The <PatientList> root; its items are the direct child elements named exactly "Patient".
class LookupResult {
public:
    LookupResult(ComPtr<IXMLDOMDocument> document, ComPtr<IXMLDOMElement> root);

    int count() const;
    ResultPatient patient(int index) const;  // throws AppError when out of range

private:
    ComPtr<IXMLDOMElement> item(int index) const;

    ComPtr<IXMLDOMDocument> document_;
    ComPtr<IXMLDOMElement> root_;
};

// Parses a file and binds its root as PatientList. Throws AppError when the file is
// missing, unreadable or not well-formed, or its root is not named exactly
// "PatientList"; RefusedDocument when it is not parsed at all (see there).
LookupResult LoadPatientList(const std::wstring& fileName);
// The same, with a document from `documents` and the file's bytes read by `read`;
// when they cannot be read, the parser loads the file by its path.
LookupResult LoadPatientList(const std::wstring& fileName, XmlDocumentFactory& documents,
                             ByteReader read = ReadWholeFile);

}  // namespace kelvo
