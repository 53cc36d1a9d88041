INSERT INTO employees (emp_id, emp_name, dept_id, job_title, salary, hired_on)
VALUES (seq_employees.NEXTVAL, 'Li Wei', 10, 'Accountant', 9800, DATE '2019-03-01');
INSERT INTO employees (emp_id, emp_name, dept_id, job_title, salary, hired_on)
VALUES (seq_employees.NEXTVAL, 'Wang Fang', 20, 'Engineer', 15500, DATE '2020-07-15');
INSERT INTO employees (emp_id, emp_name, dept_id, job_title, salary, hired_on)
VALUES (seq_employees.NEXTVAL, 'Zhang Min', 20, 'Engineer', 14200, DATE '2021-01-04');
INSERT INTO employees (emp_id, emp_name, dept_id, job_title, salary, hired_on)
VALUES (seq_employees.NEXTVAL, 'Chen Jing', 30, 'Sales Manager', 13000, DATE '2018-11-20');
COMMIT;
