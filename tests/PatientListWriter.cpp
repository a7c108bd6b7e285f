/*
 * Builds a PatientList document in memory through MSXML and hands it out as text or saves it to a
 * file. The constructor makes the XML declaration and the root; add and insert then hang new
 * elements below that root and return a Patient, whose set writes attributes straight into the
 * same document. Each failed COM call that passes through Check becomes an exception naming the
 * step.
 */
#include "tests/PatientListWriter.h"

#include <stdexcept>

#include "platform/Msxml.h"

namespace kelvo::test {

namespace {

void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw std::runtime_error(std::string(what) + " failed (HRESULT " + std::to_string(hr) + ")");
}

ComPtr<IXMLDOMElement> AsElement(IXMLDOMNode* node) {
    ComPtr<IXMLDOMElement> element;
    Check(node->QueryInterface(IID_IXMLDOMElement, element.receiveVoid()), "XML element");
    return element;
}

}  // namespace

void PatientListWriter::Patient::set(const wchar_t* name, const std::wstring& value) {
    ScopedBstr attribute(name);
    ScopedVariant text;
    text.get().vt = VT_BSTR;
    // The length is passed on, so the value is copied whole even if it contains a null character.
    text.get().bstrVal = ::SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    Check(element_->setAttribute(attribute.get(), text.get()), "setAttribute");
}

PatientListWriter::PatientListWriter() {
    XmlDocumentFactory documents;
    Check(documents.create(document_), "MSXML 6");
    ScopedBstr target(L"xml"), data(L"version=\"1.0\"");
    ComPtr<IXMLDOMProcessingInstruction> declaration;
    Check(document_->createProcessingInstruction(target.get(), data.get(), declaration.receive()), "XML declaration");
    ComPtr<IXMLDOMNode> added;
    Check(document_->appendChild(declaration.get(), added.receive()), "XML declaration");
    ScopedBstr rootName(L"PatientList");
    Check(document_->createElement(rootName.get(), root_.receive()), "PatientList");
    // The root becomes the document element only after the declaration was appended, so the
    // declaration stands first in the output.
    Check(document_->putref_documentElement(root_.get()), "PatientList");
}

ComPtr<IXMLDOMElement> PatientListWriter::newPatient() {
    ScopedBstr name(L"Patient");
    ComPtr<IXMLDOMElement> element;
    Check(document_->createElement(name.get(), element.receive()), "Patient");
    return element;
}

PatientListWriter::Patient PatientListWriter::add() {
    ComPtr<IXMLDOMElement> element = newPatient();
    ComPtr<IXMLDOMNode> added;
    Check(root_->appendChild(element.get(), added.receive()), "Patient");
    // appendChild gives back a plain node, so the element interface that Patient needs is queried
    // from it.
    return Patient(AsElement(added.get()));
}

PatientListWriter::Patient PatientListWriter::insert(long index) {
    ComPtr<IXMLDOMNodeList> children;
    Check(root_->get_childNodes(children.receive()), "PatientList");
    ComPtr<IXMLDOMNode> before;
    // The index counts the root's children from 0. Past the end MSXML returns S_FALSE and no node,
    // which Check would let pass; the new patient then goes last. With two patients, insert(2)
    // does the same as add().
    if (children->get_item(index, before.receive()) != S_OK || !before) return add();
    ComPtr<IXMLDOMElement> element = newPatient();
    ScopedVariant reference;
    reference.get().vt = VT_UNKNOWN;
    reference.get().punkVal = before.get();
    before.get()->AddRef();  // released by the variant
    ComPtr<IXMLDOMNode> inserted;
    Check(root_->insertBefore(element.get(), reference.get(), inserted.receive()), "Patient");
    return Patient(AsElement(inserted.get()));
}

std::wstring PatientListWriter::xml() const {
    ScopedBstr text;
    Check(document_->get_xml(text.receive()), "XML");
    return text.get() ? std::wstring(text.get(), ::SysStringLen(text.get())) : std::wstring();
}

void PatientListWriter::save(const std::wstring& path) const {
    ScopedVariant target;
    target.get().vt = VT_BSTR;
    target.get().bstrVal = ::SysAllocString(path.c_str());
    Check(document_->save(target.get()), "saving the document");
}

}  // namespace kelvo::test
