/*
 * Wraps a compound file behind an open flag: storage and stream calls reach m_file only after a
 * successful Open or Create and return false otherwise. Close and Abandon both reset flag and
 * path; they differ in what becomes of a created file.
 */
#include "core/ss_file.h"

utSSFile::~utSSFile()
{
    // In a destructor this runs utSSFile's own Close, not an override. The result is lost, so call
    // Close beforehand when a failed write matters.
    Close();
}

bool utSSFile::Open(const std::string& path, uint32_t)
{
    utSSFile::Close();
    if (!m_file.open(path)) {
        return false;
    }
    m_open = true;
    m_path = path;
    return true;
}

bool utSSFile::Create(const std::string& path, uint32_t)
{
    utSSFile::Close();
    if (!m_file.create(path)) {
        return false;
    }
    m_open = true;
    m_path = path;
    return true;
}

bool utSSFile::OpenStorage(const std::string& name, uint32_t)
{
    return m_open && m_file.openStorage(name);
}

bool utSSFile::CreateStorage(const std::string& name, bool push, uint32_t)
{
    return m_open && m_file.createStorage(name, push);
}

bool utSSFile::CloseStorage()
{
    return m_open && m_file.closeStorage();
}

bool utSSFile::OpenStream(const std::string& name, OleStreamFile& stream, uint32_t)
{
    return m_open && m_file.openStream(name, stream);
}

bool utSSFile::CreateStream(const std::string& name, OleStreamFile& stream, uint32_t)
{
    return m_open && m_file.createStream(name, stream);
}

bool utSSFile::Close()
{
    bool ok = m_file.close();
    m_open = false;
    m_path.clear();
    return ok;
}

void utSSFile::Abandon()
{
    m_file.abandon();
    m_open = false;
    m_path.clear();
}

bool utIsStorageFile(const std::string& path)
{
    return isCompoundFile(path);
}
