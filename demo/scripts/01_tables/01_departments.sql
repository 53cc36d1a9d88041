-- Departments of the demo company.
CREATE TABLE departments (
  dept_id    NUMBER(4)     NOT NULL,
  dept_name  VARCHAR2(60)  NOT NULL,
  location   VARCHAR2(60),
  created_on DATE          DEFAULT SYSDATE,
  CONSTRAINT pk_departments PRIMARY KEY (dept_id)
)
TABLESPACE users
STORAGE (INITIAL 64K NEXT 64K);

COMMENT ON TABLE departments IS 'Departments of the demo company';
