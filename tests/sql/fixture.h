/*
 * Builds a throwaway database for the statement tests: a temporary folder holds one table per
 * schema, and each table is attached to a fresh sql::Engine by name and key columns. Helpers run
 * statements or flatten query results into text. open() must have run before engine(), run() or
 * rows() are used; the constructor calls it, and after close() the engine stays null until open()
 * or reopen(). reopen() drops the engine and tables and opens the same files again, so a test can
 * check that a change reached disk. fill() loads a fixed data set through ordinary statements.
 */
#pragma once
// A small data folder with the four tables, filled through statements.

#include "dbase/table.h"
#include "sql/engine.h"
#include "store/schema.h"
#include "support/tempdir.h"

#include <memory>
#include <string>
#include <vector>

namespace sqltest {

class DataFolder {
public:
    DataFolder() { open(); }

    void open() {
        // Assigning the new engine destroys the old one first, before tables_.clear() closes the
        // tables it was attached to.
        engine_ = std::make_unique<sql::Engine>();
        tables_.clear();
        // tables_ is filled in store::schemas() order, and table() relies on position i of both
        // matching.
        for (const auto& s : store::schemas()) {
            tables_.push_back(store::openOrCreate(dir_.path(), s));
            // The dereferenced unique_ptr names the heap object, not the vector slot, so later
            // push_back growth does not move what the engine was given.
            engine_->attach(s.name, *tables_.back(), s.keyColumns);
        }
    }
    void reopen() {
        // The engine goes first so it never outlives the tables that open() then clears and
        // reopens from the same folder.
        engine_.reset();
        open();
    }
    // Closes the tables (their files whole on disk) until open().
    void close() {
        engine_.reset();
        tables_.clear();
    }

    sql::Engine& engine() { return *engine_; }
    // Compares the name exactly and case-sensitively against store::schemas() and returns the
    // table at that index; an unknown name throws std::runtime_error.
    dbase::Table& table(const std::string& name) {
        for (size_t i = 0; i < store::schemas().size(); ++i)
            if (store::schemas()[i].name == name) return *tables_[i];
        throw std::runtime_error("no table " + name);
    }
    const std::filesystem::path& path() const { return dir_.path(); }

    void run(const std::string& st) { engine_->run(st); }

    // The values of some columns, one "a|b|c" text per row.
    std::vector<std::string> rows(const std::string& st, const std::vector<std::string>& columns) {
        // Columns are looked up by name inside the row loop, so a missing column throws only when
        // the result has at least one row; an empty result returns an empty vector unchecked.
        auto rs = engine_->query(st);
        std::vector<std::string> out;
        for (size_t r = 0; r < rs->rowCount(); ++r) {
            std::string line;
            for (size_t c = 0; c < columns.size(); ++c) {
                int i = rs->columnIndex(columns[c]);
                if (i < 0) throw std::runtime_error("no column " + columns[c]);
                // The separator goes before every value but the first, so columns
                // {"co_nucpte","co_intit"} on account 2 give "2|" followed by its title; a value
                // with line breaks stays inside one entry.
                line += (c ? "|" : "") + rs->value(r, i).toText();
            }
            out.push_back(line);
        }
        return out;
    }

    // Three accounts, six offers, eight purchases, a few remembered values.
    void fill() {
        // The statements run in this order, and each UPDATE must follow the INSERT of its row,
        // since a WHERE that matches no row changes nothing. Dates are written #day/month/year#, a
        // doubled quote inside a text stands for one quote, and the tests treat #01/01/1990# as an
        // empty date.
        const char*
            statements[] =
                {
                    R"(INSERT INTO COMPTE (co_nucpte,co_intit,co_nomb,co_ad1,co_ad2,co_ad3,co_rb,co_ra,co_cpte,co_cle,co_word1,co_word2) VALUES (1,"DUPONT JEAN","Jean Dupont", "1 rue Haute", "", "75001 PARIS", "30004", "00001", "12345678901", "12", "rib.pdf", "" ))",
                    R"(INSERT INTO COMPTE (co_nucpte,co_intit,co_nomb,co_ad1,co_ad2,co_ad3,co_rb,co_ra,co_cpte,co_cle,co_word1,co_word2) VALUES (2,"DURAND MARIE","Marie Durand", "", "", "", "", "", "", "", "", "" ))",
                    R"(INSERT INTO COMPTE (co_nucpte,co_intit,co_nomb,co_ad1,co_ad2,co_ad3,co_rb,co_ra,co_cpte,co_cle,co_word1,co_word2) VALUES (3,"MARTIN PAUL","Paul Martin", "", "", "", "", "", "", "", "", "" ))",
                    R"(INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_produit,o_cb, o_datedeb,o_datefin, o_conditi,o_adresse,o_preuve,o_gestion,o_fraisp,o_numzelt) VALUES (1,"ODR","NESTLÉ", "CAFÉ SOLUBLE", "3017620422003", #01/01/2004#, #31/12/2004#, "", "", "O", "HIGHCO", "N",  1001))",
                    R"(INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_produit,o_cb, o_datedeb,o_datefin, o_conditi,o_adresse,o_preuve,o_gestion,o_fraisp,o_numzelt) VALUES (2,"SOR","DANONE", "YAOURT NATURE", "", #01/01/1990#, #01/01/1990#, "", "", "N", "TAKE OFF", "O",  0))",
                    R"(INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_produit,o_cb, o_datedeb,o_datefin, o_conditi,o_adresse,o_preuve,o_gestion,o_fraisp,o_numzelt) VALUES (3,"PR","nestlé minor", "chocolat noir", "", #01/02/2003#, #31/12/2003#, "", "", "O", "HIGHCO", "N",  1002))",
                    R"(INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_produit,o_cb, o_datedeb,o_datefin, o_conditi,o_adresse,o_preuve,o_gestion,o_fraisp,o_numzelt) VALUES (4,"BSR","JUPILER", "BIERE 6X25", "5410228", #01/06/2004#, #30/06/2005#, "", "", "N", "QWAMPLIFY", "N",  2001))",
                    R"(INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_produit,o_cb, o_datedeb,o_datefin, o_conditi,o_adresse,o_preuve,o_gestion,o_fraisp,o_numzelt) VALUES (5,"BOD","LU", "PRINCE", "", #01/01/2004#, #01/01/2004#, "", "", "O", "SOGEC", "O",  2002))",
                    R"(INSERT INTO OFFRE (o_nuoffre,o_type,o_marque,o_produit,o_cb, o_datedeb,o_datefin, o_conditi,o_adresse,o_preuve,o_gestion,o_fraisp,o_numzelt) VALUES (6,"AU","12"" TV", "ÉCRAN 100%_NET", "", #01/01/2004#, #31/12/2006#, "", "", "N", "SOGEC", "N",  0))",
                    R"(update offre  set o_conditi="Découper le code-barres
Joindre le ticket", O_ADRESSE="HIGHCO
BP 10
13100 AIX" WHERE O_NUOFFRE=1)",
                    R"(update offre  set o_cbcomp="3017620422003
3017620422004", o_rayon="EPICERIE" WHERE O_NUOFFRE=1)",
                    R"(UPDATE offre  SET o_top="X" WHERE o_nuoffre=1)",
                    R"(UPDATE offre  SET o_top="X" WHERE o_nuoffre=4)",
                    R"(INSERT INTO OFFCPT (oc_nu,oc_nuoffre,oc_nucpt,   oc_datea,oc_mtp,oc_mtrb,oc_mtremb,oc_dater,   oc_comment,  oc_topremb)    VALUES(1,1,1,#05/03/2004#,250,250,250,#20/04/2004#,"","O"))",
                    R"(INSERT INTO OFFCPT (oc_nu,oc_nuoffre,oc_nucpt,   oc_datea,oc_mtp,oc_mtrb,oc_mtremb,oc_dater,   oc_comment,  oc_topremb)    VALUES(2,1,2,#06/03/2004#,250,295,0,#01/01/1990#,"relance","N"))",
                    R"(INSERT INTO OFFCPT (oc_nu,oc_nuoffre,oc_nucpt,   oc_datea,oc_mtp,oc_mtrb,oc_mtremb,oc_dater,   oc_comment,  oc_topremb)    VALUES(3,2,1,#10/01/2005#,199,199,199,#15/02/2005#,"","O"))",
                    R"(INSERT INTO OFFCPT (oc_nu,oc_nuoffre,oc_nucpt,   oc_datea,oc_mtp,oc_mtrb,oc_mtremb,oc_dater,   oc_comment,  oc_topremb)    VALUES(4,4,3,#12/06/2004#,899,899,0,#01/01/1990#,"","N"))",
                    R"(INSERT INTO OFFCPT (oc_nu,oc_nuoffre,oc_nucpt,   oc_datea,oc_mtp,oc_mtrb,oc_mtremb,oc_dater,   oc_comment,  oc_topremb)    VALUES(5,3,1,#01/03/2003#,120,120,120,#01/05/2003#,"","O"))",
                    R"(INSERT INTO OFFCPT (oc_nu,oc_nuoffre,oc_nucpt,   oc_datea,oc_mtp,oc_mtrb,oc_mtremb,oc_dater,   oc_comment,  oc_topremb)    VALUES(6,5,2,#02/01/2004#,300,345,345,#03/03/2004#,"","O"))",
                    R"(INSERT INTO OFFCPT (oc_nu,oc_nuoffre,oc_nucpt,   oc_datea,oc_mtp,oc_mtrb,oc_mtremb,oc_dater,   oc_comment,  oc_topremb)    VALUES(7,1,3,#07/03/2004#,250,250,250,#21/04/2004#,"","O"))",
                    R"(INSERT INTO OFFCPT (oc_nu,oc_nuoffre,oc_nucpt,   oc_datea,oc_mtp,oc_mtrb,oc_mtremb,oc_dater,   oc_comment,  oc_topremb)    VALUES(8,6,2,#31/12/2004#,49900,10000,0,#01/01/1990#,"","N"))",
                    R"(UPDATE OFFCPT  SET OC_COMGENE="ticket 100% _ \ perdu" WHERE OC_NU=2)",
                    R"(INSERT INTO bdvaleur (b_type,b_nuordre,b_libelle) VALUES (2,1,"NESTLÉ" ))",
                    R"(INSERT INTO bdvaleur (b_type,b_nuordre,b_libelle) VALUES (2,2,"DANONE" ))",
                    R"(INSERT INTO bdvaleur (b_type,b_nuordre,b_libelle) VALUES (1,1,"HIGHCO" ))",
                    R"(INSERT INTO bdvaleur (b_type,b_nuordre,b_libelle) VALUES (3,1,"jean@example.org" ))",
                };
        for (const char* st : statements)
            run(st);
        // The inserts leave o_nbachat unset, so it is counted here per offer: offer 1 has
        // purchases 1, 2 and 7 and gets 3, and each of the other five offers has one purchase and
        // gets 1. The bound 6 must grow if offers are added above.
        for (int o = 1; o <= 6; ++o) {
            auto rs = engine_->query("select count(*) as nb from offcpt where oc_nuoffre=" +
                                     std::to_string(o));
            // The count is read back as text and pasted straight into the statement as a number.
            run("update offre set o_nbachat=" + rs->value(0, 0).toText() +
                " where o_nuoffre=" + std::to_string(o));
        }
    }

private:
    // Declared first so it is destroyed last, after engine_ and then tables_ have released the
    // files inside it.
    testsupport::TempDir dir_;
    // Index i holds the table of store::schemas()[i].
    std::vector<std::unique_ptr<dbase::Table>> tables_;
    // Destroyed first, before the tables it was attached to.
    std::unique_ptr<sql::Engine> engine_;
};

} // namespace sqltest
