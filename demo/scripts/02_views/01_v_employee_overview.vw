-- One line per employee with the department's name.
CREATE OR REPLACE VIEW v_employee_overview AS
SELECT e.emp_id,
       e.emp_name,
       d.dept_name,
       e.job_title,
       e.salary
  FROM employees e
  JOIN departments d ON d.dept_id = e.dept_id;
