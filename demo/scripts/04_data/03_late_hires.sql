-- Two late hires. Department 50 was never created, so the second row is refused
-- (ORA-02291) and the script is marked failed.
INSERT INTO employees (emp_id, emp_name, dept_id, job_title, salary, hired_on)
VALUES (seq_employees.NEXTVAL, 'Zhao Lei', 40, 'Operator', 8600, SYSDATE);
INSERT INTO employees (emp_id, emp_name, dept_id, job_title, salary, hired_on)
VALUES (seq_employees.NEXTVAL, 'Sun Yan', 50, 'Analyst', 11000, SYSDATE);
COMMIT;
