// Writes the archive's result document the way the archive does, for tests that
// read it back through the program's reader (import/KelvoAnfragenErgebnisPatient):
//   <?xml version="1.0"?><PatientList><Patient PatientNummer="..." .../>...</PatientList>
// over MSXML 6. The calling thread must have COM initialised. Throws
// std::runtime_error on any failure.
#pragma once

#include <msxml2.h>

#include <string>

#include "platform/ScopedWin.h"

namespace kelvo::test {

class PatientListWriter {
public:
    // One <Patient>; its data are attributes.
    class Patient {
    public:
        explicit Patient(ComPtr<IXMLDOMElement> element) : element_(std::move(element)) {}
        // Sets the attribute (PatientNummer, PatientNachname, ...).
        void set(const wchar_t* name, const std::wstring& value);

    private:
        ComPtr<IXMLDOMElement> element_;
    };

    // An empty list: the XML declaration and the PatientList root.
    PatientListWriter();

    // A new <Patient> after the others.
    Patient add();
    // A new <Patient> before the one at index.
    Patient insert(long index);

    std::wstring xml() const;
    void save(const std::wstring& path) const;

private:
    ComPtr<IXMLDOMElement> newPatient();

    ComPtr<IXMLDOMDocument> document_;
    ComPtr<IXMLDOMElement> root_;
};

}  // namespace kelvo::test
