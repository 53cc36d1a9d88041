-- Employees; every employee belongs to a department.
CREATE TABLE employees (
  emp_id     NUMBER(6)     NOT NULL,
  emp_name   VARCHAR2(60)  NOT NULL,
  dept_id    NUMBER(4)     NOT NULL,
  job_title  VARCHAR2(40),
  salary     NUMBER(10,2)  DEFAULT 0,
  hired_on   DATE,
  CONSTRAINT pk_employees PRIMARY KEY (emp_id),
  CONSTRAINT fk_employees_dept FOREIGN KEY (dept_id) REFERENCES departments (dept_id)
);

CREATE INDEX ix_employees_dept ON employees (dept_id);

CREATE SEQUENCE seq_employees START WITH 1000 INCREMENT BY 1;

GRANT SELECT ON employees TO PUBLIC;
